/*
 * Reads the host's layers and channels into AutomationFilterData, works out where each layer lies
 * before and after scaling, and plays the host events that select, resize and transform.
 * ReadHostDocument comes first, since ComputeHostGeometry needs the bounds it collects;
 * PrepareHostLayerRegion then publishes one layer's rectangles in CurrentHostRegions, where
 * ScaleHostLayer finds them. Failures while reading are mostly thrown through Check, whereas the
 * later operations run inside Guarded and return a code or a bool. Layer indexes count from the
 * background's slot at 0, which exists even in a document without a background.
 */
#include "host/hostdocmodel.h"

#include <cmath>
#include <vector>

#include "host/exportentry.h"
#include "host/proxycommand.h"
#include "host/suites/hostreaders.h"
#include "host/suites/hostsuiteholder.h"

// Written by PrepareHostLayerRegion and read by ScaleHostLayer, so the two must be called in that
// order for the same layer.
HostRegions CurrentHostRegions;
// Percentages, not factors: a scale of 1.5 is held as 150. Both the layer transform and the guides
// read it.
AutomationScale AutomationScalePercent;
AutomationFilterData* CurrentAutomationData = nullptr;

namespace
{
constexpr HostType C(const char (&c)[5])
{
    return HostCode(c);
}

// Raises the data with the error as its last host error.
void Check(AutomationFilterData& data, HostErr err)
{
    if (err == kHostNoErr) return;
    data.lastHostError = err;
    // What is thrown is a pointer, so a handler has to catch AutomationFilterData*; the object
    // still belongs to the caller.
    throw &data;
}

HostErr Play(HostType event, HostActionDescriptor* descriptor)
{
    // The result descriptor is dropped and just the code returned. SelectHostChannel therefore
    // plays its event itself, as it has to examine the result.
    HostDescriptorHandle result;
    return ControlProcs()->Play(result.Receive(), event, descriptor, kHostPlaySilent);
}

// Runs a host operation; a suite that cannot be had or any other exception is a failure, since
// the application's own code calls these and nothing may unwind through it into the host.
template <class F> HostErr Guarded(F f)
{
    try
    {
        return f();
    }
    catch (...)
    {
        return kHostErrParam;
    }
}

// Turns the host's four edges into a position and a size: left 10, top 20, right 110 and bottom 70
// give (10, 20, 100, 50). Fractions are cut towards zero, the unit is read but not looked at, and
// out keeps its old value on failure.
HostErr ReadBounds(HostActionDescriptor* holder, HostKey boundsKey, IntRect& out)
{
    HostType cls = 0;
    HostActionDescriptor* object = nullptr;
    HostErr err = DescriptorProcs()->GetObject(holder, boundsKey, &cls, &object);
    if (err != kHostNoErr) return err;
    // The handle takes the object over before the loop, so that the early returns below need no
    // release of their own.
    HostDescriptorHandle owned;
    *owned.Receive() = object;
    double v[4] = {0, 0, 0, 0};
    const HostKey keys[4] = {C("Left"), C("Top "), C("Rght"), C("Btom")};
    for (int i = 0; i < 4; ++i)
    {
        HostType unit = 0;
        err = DescriptorProcs()->GetUnitFloat(owned.Get(), keys[i], &unit, &v[i]);
        if (err != kHostNoErr) return err;
    }
    out = IntRect(int32_t(v[0]), int32_t(v[1]), int32_t(v[2] - v[0]), int32_t(v[3] - v[1]));
    return kHostNoErr;
}

bool HasKey(HostActionDescriptor* d, HostKey key)
{
    uint8_t has = 0;
    // A failed query counts as an absent key.
    return DescriptorProcs()->HasKey(d, key, &has) == kHostNoErr && has;
}
} // namespace

AutomationFilterData::~AutomationFilterData()
{
    layers.DeleteAll();
    channels.DeleteAll();
}

String AutomationFilterData::GetLayerName(uint64_t n) const
{
    if (n >= layers.Count()) return String("layer");
    return layers[n]->name;
}

bool IsLayerProcessable(const tcPsLayer& layer, bool requireVisible, bool strictMask)
{
    // Visibility has three states, 1, 0 and -1 for unreadable; both of the latter fail when a
    // visible layer is required.
    if (requireVisible && layer.visible <= 0) return false;
    if (layer.kind != tcPsLayer::kPixels) return false;
    if (layer.bounds.width == 0 || layer.bounds.height == 0) return false;
    // A layer without a known vector mask passes. One that has it passes only if it also has a
    // user mask and the caller is not strict; a user mask state of -1 does not count as having
    // one.
    if (layer.vectorMask != 1) return true;
    return layer.userMask == 1 && !strictMask;
}

int32_t FindProcessableLayer(const AutomationFilterData& data, int32_t start, bool requireVisible,
                             bool strict)
{
    if (start < 0 || uint64_t(start) >= data.layers.Count()) return -1;
    // The starting layer wins if it qualifies, even when a lower one would too; otherwise the
    // search restarts from the bottom of the list.
    if (IsLayerProcessable(*data.layers[uint64_t(start)], requireVisible, strict)) return start;
    // Slot 0 is skipped when there is no background. With three layers the loop covers 0 to 3 with
    // a background and 1 to 3 without.
    const int64_t first = data.hasBackground ? 0 : 1;
    const int64_t entries = int64_t(data.hasBackground) + std::max<int64_t>(data.layerCount, 0);
    for (int64_t i = first; i < first + entries && uint64_t(i) < data.layers.Count(); ++i)
        if (IsLayerProcessable(*data.layers[uint64_t(i)], requireVisible, strict)) return int32_t(i);
    return -1;
}

bool AutomationFilterData::IsLayerUsable(uint64_t n) const
{
    // Hidden layers are usable, but a layer known to have a vector mask is not, whatever its user
    // mask.
    return n < layers.Count() && IsLayerProcessable(*layers[n], false, true);
}

void AutomationFilterData::ProbeLayer(uint64_t n)
{
    try
    {
        // The command carries an empty record, not n; n merely says which entry gets the answer.
        // Once marked kNoPixels, the entry is refused by IsLayerProcessable.
        ProxyDocumentRecord scratch{};
        if (SendProxyCommand(kProxyLayerInfo, &scratch) == kHostErrNoLayerPixels && n < layers.Count())
            layers[n]->kind = tcPsLayer::kNoPixels;
    }
    catch (...)
    {
        // The probe only refines what is known of the layer; a failed one changes nothing.
    }
}

bool ShowHostLayer(int32_t hostIndex, bool show)
{
    return Guarded(
               [&]
               {
                   HostDescriptorHandle d(true);
                   HostListHandle list(true);
                   HostReferenceHandle ref(true);
                   // The host is given its own layer number, hostIndex, not the position in the
                   // layers list.
                   HostErr err = ReferenceProcs()->PutIndex(ref.Get(), C("Lyr "), uint32_t(hostIndex));
                   if (!err) err = ListProcs()->PutReference(list.Get(), ref.Get());
                   if (!err) err = DescriptorProcs()->PutList(d.Get(), C("null"), list.Get());
                   if (!err) err = Play(show ? C("Show") : C("Hd  "), d.Get());
                   return err;
               }) == kHostNoErr;
}

bool AutomationFilterData::SelectLayer(int32_t n)
{
    try
    {
        // A layer recorded as hidden is hidden again when the selection moves off it. One whose
        // visibility is unknown (-1) is left alone.
        if (currentLayer >= 0 && currentLayer != n && uint64_t(currentLayer) < layers.Count() &&
            layers[uint64_t(currentLayer)]->visible == 0)
            ShowHostLayer(layers[uint64_t(currentLayer)]->hostIndex, false);
        // Here -1 means "no layer": the previous one has been put back above, and nothing is
        // selected in the host.
        if (n == -1)
        {
            currentLayer = -1;
            return true;
        }
        // With nothing but a background there is no layer to select, so this succeeds and leaves
        // currentLayer unchanged.
        if (hasBackground && layerCount <= 0) return true;
        if (layerMadeCurrent == -1 && n == targetLayer && uint64_t(n) < layers.Count())
            ShowHostLayer(layers[uint64_t(n)]->hostIndex, true);
        // An index past the list is passed to the host as it stands.
        const uint32_t hostIndex =
            uint64_t(n) < layers.Count() ? uint32_t(layers[uint64_t(n)]->hostIndex) : uint32_t(n);
        const HostErr err = SelectIndexedElement(C("Lyr "), hostIndex);
        // A code of -1 is accepted as success, as it is in SelectHostChannel.
        if (err != 0 && err != -1) return false;
        currentLayer = n;
        return true;
    }
    catch (...)
    {
        return false;
    }
}

bool AutomationFilterData::MakeLayerCurrent(int32_t n)
{
    // layerMadeCurrent changes only after a successful selection, so a failure leaves the earlier
    // layer on record.
    if (!SelectLayer(n)) return false;
    layerMadeCurrent = n;
    return true;
}

// The number counts from 1. With extend the channel is added to those already selected; without
// it, it replaces them.
bool SelectHostChannel(int32_t number, bool extend)
{
    const HostErr err = Guarded(
        [&]
        {
            HostDescriptorHandle d(true);
            HostReferenceHandle ref(true);
            HostErr e = ReferenceProcs()->PutIndex(ref.Get(), C("Chnl"), uint32_t(number));
            if (!e) e = DescriptorProcs()->PutReference(d.Get(), C("null"), ref.Get());
            if (!e && extend) e = DescriptorProcs()->PutBoolean(d.Get(), C("Extd"), 1);
            if (e) return e;
            HostDescriptorHandle result;
            e = ControlProcs()->Play(result.Receive(), C("slct"), d.Get(), kHostPlaySilent);
            return e ? e : CheckPlayResult(result.Get());
        });
    return err == 0 || err == -1;
}

bool AutomationFilterData::SelectChannel(uint64_t i)
{
    // The list counts from 0 and the host from 1, so entry 0 is channel 1.
    return SelectHostChannel(int32_t(i + 1), false);
}

bool AutomationFilterData::SelectColourChannels()
{
    bool first = true;
    for (uint64_t i = 0; i < channels.Count(); ++i)
    {
        // Channels whose alpha state is unknown (-1) are treated as colour. For three colour
        // channels and one alpha channel, channel 1 replaces the selection, 2 and 3 extend it, and
        // 4 is skipped.
        if (channels[i]->alpha == 1) continue;
        if (!SelectHostChannel(int32_t(i + 1), !first)) return false;
        first = false;
    }
    return true;
}

bool SetHostSelection(const IntRect& r)
{
    return Guarded(
               [&]
               {
                   const HostActionDescriptorProcs* dp = DescriptorProcs();
                   HostDescriptorHandle d(true);
                   HostReferenceHandle ref(true);
                   HostErr e = ReferenceProcs()->PutProperty(ref.Get(), C("Chnl"), C("fsel"));
                   if (!e) e = dp->PutReference(d.Get(), C("null"), ref.Get());
                   if (e) return e;
                   // A rectangle with neither width nor height clears the selection; its position
                   // is ignored.
                   if (r.width == 0 && r.height == 0)
                       e = dp->PutEnumerated(d.Get(), C("T   "), C("Ordn"), C("None"));
                   else
                   {
                       HostDescriptorHandle rect(true);
                       e = dp->PutUnitFloat(rect.Get(), C("Top "), kHostUnitPixels, r.y);
                       if (!e) e = dp->PutUnitFloat(rect.Get(), C("Left"), kHostUnitPixels, r.x);
                       if (!e)
                           e = dp->PutUnitFloat(rect.Get(), C("Btom"), kHostUnitPixels,
                                                double(r.y) + r.height);
                       if (!e)
                           e = dp->PutUnitFloat(rect.Get(), C("Rght"), kHostUnitPixels,
                                                double(r.x) + r.width);
                       if (!e) e = dp->PutObject(d.Get(), C("T   "), C("Rctn"), rect.Get());
                   }
                   return e ? e : Play(C("setd"), d.Get());
               }) == kHostNoErr;
}

bool InvertHostSelection()
{
    return Guarded([] { return Play(C("Invs"), nullptr); }) == kHostNoErr;
}

bool DeleteHostSelection()
{
    return Guarded([] { return Play(C("Dlt "), nullptr); }) == kHostNoErr;
}

// Rounds outwards so that the result covers the whole scaled area: x 10 and width 5 at 1.5 run
// from 15 to 22.5, giving x 15 and width 8. The small tolerance absorbs floating-point noise: 100
// * 1.1 comes out slightly above 110, and a bare ceil would make it 111. Each side is at least 1,
// even for an empty rectangle.
IntRect ScaleHostRect(const IntRect& r, double sx, double sy)
{
    const int32_t x0 = int32_t(std::floor(r.x * sx + 1e-6));
    const int32_t y0 = int32_t(std::floor(r.y * sy + 1e-6));
    const int32_t x1 = int32_t(std::ceil((double(r.x) + r.width) * sx - 1e-6));
    const int32_t y1 = int32_t(std::ceil((double(r.y) + r.height) * sy - 1e-6));
    return IntRect(x0, y0, std::max(x1 - x0, 1), std::max(y1 - y0, 1));
}

// Finds a canvas u that holds each layer both before and after scaling, then restates all
// rectangles relative to its corner. Take a 100 x 100 document with a layer at (-10, 0, 50, 50),
// scaled by 2: the layer lands at (-20, 0, 100, 100) and u is (-20, 0, 220, 200). The layer's
// source is then (10, 0, 50, 50) and its destination (0, 0, 100, 100).
void AutomationFilterData::ComputeHostGeometry(double sx, double sy, double res)
{
    if (layerBounds.count == 0) layerBounds.Append(IntRect(0, 0, 0, 0));
    // Entry 0 stands for the document itself. ReadHostLayers leaves it all zero when the
    // background's bounds could not be had, and the proxy's document size fills the gap.
    if (layerBounds.data[0] == IntRect(0, 0, 0, 0))
        layerBounds.data[0] =
            IntRect(0, 0, ProxySenderState.documentSize.width, ProxySenderState.documentSize.height);
    const IntRect k = layerBounds.data[0];
    IntRect u = k;
    for (uint64_t i = 0; i < layerBounds.count; ++i)
    {
        u.Union(layerBounds.data[i]);
        // The enlarged layer lands at its scaled place, which may lie past the scaled canvas
        // even where the layer itself did not: the canvas must hold it while the jobs write.
        u.Union(ScaleHostRect(layerBounds.data[i], sx, sy));
    }
    u.Union(ScaleHostRect(k, sx, sy));
    // The first step grows the canvas at the left and top, the second at the right and bottom. In
    // the example above these are 120 x 100 and then 220 x 200.
    canvasStep1 = {k.width - u.x, k.height - u.y};
    canvasStep2 = {u.width, u.height};
    sourceRects.Clear();
    destRects.Clear();
    for (uint64_t i = 0; i < layerBounds.count; ++i)
    {
        const IntRect b = layerBounds.data[i];
        sourceRects.Append(IntRect(b.x - u.x, b.y - u.y, b.width, b.height));
        const IntRect d = ScaleHostRect(b, sx, sy);
        destRects.Append(IntRect(d.x - u.x, d.y - u.y, d.width, d.height));
    }
    // The scaled document's place inside u gives the final crop: the left and top are cut first,
    // then the right and bottom. In the example s becomes (20, 0, 200, 200), so finalStep1 is 200
    // x 200 and finalSize the same.
    IntRect s = ScaleHostRect(k, sx, sy);
    s.x -= u.x;
    s.y -= u.y;
    finalStep1 = {u.width - s.x, u.height - s.y};
    finalSize = {s.width, s.height};
    resolution = res;
}

IntSizePair PrepareHostLayerRegion(int32_t index, bool makeCurrent)
{
    if (IsAutomationMode() && CurrentAutomationData)
    {
        AutomationFilterData& data = *CurrentAutomationData;
        // An index of -1 stands for the whole document. Its rectangles are zeroed, and the start
        // layer is the one made current.
        CurrentHostRegions.wholeDocument = index == -1;
        ProxySenderState.wholeDocument = index == -1;
        int32_t select = index;
        if (index == -1)
        {
            CurrentHostRegions.source = CurrentHostRegions.destination = IntRect(0, 0, 0, 0);
            select = data.startLayer;
        }
        if (makeCurrent) data.MakeLayerCurrent(select);
        // The same index serves layers and rectangles, because ReadHostLayers adds to layers and
        // layerBounds in step.
        if (index >= 0 && uint64_t(index) < data.sourceRects.count && uint64_t(index) < data.destRects.count)
        {
            CurrentHostRegions.source = data.sourceRects.data[index];
            CurrentHostRegions.destination = data.destRects.data[index];
            return {CurrentHostRegions.destination.width, CurrentHostRegions.destination.height};
        }
        return {0, 0};
    }
    // In export mode there are no layers to choose from, so both arguments are ignored and the
    // whole document is set.
    CurrentHostRegions.wholeDocument = true;
    ProxySenderState.wholeDocument = true;
    CurrentHostRegions.source = CurrentHostRegions.destination = IntRect(0, 0, 0, 0);
    return {0, 0};
}

HostErr SetHostCanvasSize(int32_t width, int32_t height, bool topLeft, bool relative)
{
    return Guarded(
        [&]
        {
            const HostActionDescriptorProcs* dp = DescriptorProcs();
            HostDescriptorHandle d(true);
            HostErr e = relative ? dp->PutBoolean(d.Get(), C("Rltv"), 1) : kHostNoErr;
            if (!e) e = dp->PutUnitFloat(d.Get(), C("Wdth"), kHostUnitPixels, width);
            if (!e) e = dp->PutUnitFloat(d.Get(), C("Hght"), kHostUnitPixels, height);
            // The anchor is the corner that stays put: with topLeft the canvas changes at the
            // right and bottom, otherwise at the left and top.
            if (!e) e = dp->PutEnumerated(d.Get(), C("Hrzn"), C("HrzL"), topLeft ? C("Left") : C("Rght"));
            if (!e) e = dp->PutEnumerated(d.Get(), C("Vrtc"), C("VrtL"), topLeft ? C("Top ") : C("Btom"));
            return e ? e : Play(C("CnvS"), d.Get());
        });
}

HostErr PrepareHostCanvas(AutomationFilterData& data)
{
    // The order matters: canvasStep1 is measured against the unscaled document and canvasStep2
    // against the result of the first step. If the first fails, the second is not tried.
    HostErr e = SetHostCanvasSize(data.canvasStep1.width, data.canvasStep1.height, false, false);
    if (!e) e = SetHostCanvasSize(data.canvasStep2.width, data.canvasStep2.height, true, false);
    return e;
}

HostErr FinishHostDocumentSize(AutomationFilterData& data)
{
    // Mirrors PrepareHostCanvas, removing the room at the left and top before that at the right
    // and bottom. The resolution is set last, and only if both canvas steps succeeded.
    HostErr e = SetHostCanvasSize(data.finalStep1.width, data.finalStep1.height, false, false);
    if (!e) e = SetHostCanvasSize(data.finalSize.width, data.finalSize.height, true, false);
    if (e) return e;
    return Guarded(
        [&]
        {
            HostDescriptorHandle d(true);
            HostErr err =
                DescriptorProcs()->PutUnitFloat(d.Get(), C("Rslt"), kHostUnitResolution, data.resolution);
            return err ? err : Play(C("ImgS"), d.Get());
        });
}

// Reads every guide, deletes them all and makes them again at their scaled positions. Nothing is
// deleted until all have been read. Failures are dropped, since the function returns nothing.
void ScaleHostGuides(AutomationFilterData&)
{
    struct Guide
    {
        HostType unit;
        double position;
        bool horizontal;
    };
    Guarded(
        []
        {
            const HostActionDescriptorProcs* dp = DescriptorProcs();
            int32_t count = 0;
            if (GetIndexedProperty(1, C("Gd  "), C("Cnt "), &count, nullptr) != kHostNoErr) return kHostNoErr;
            std::vector<Guide> kept;
            for (int32_t i = 1; i <= count; ++i)
            {
                HostDescriptorHandle g;
                HostActionDescriptor* raw = nullptr;
                bool ok = GetIndexedProperty(uint32_t(i), C("Gd  "), 0, &raw, nullptr) == kHostNoErr && raw;
                *g.Receive() = raw;
                int32_t item = 0;
                Guide guide{0, 0, false};
                HostType type = 0, value = 0;
                // The index the host reports must match the one asked for, which keeps a guide
                // from being read twice in place of another.
                ok = ok && dp->GetInteger(g.Get(), C("ItmI"), &item) == kHostNoErr && item == i &&
                     dp->GetUnitFloat(g.Get(), C("Pstn"), &guide.unit, &guide.position) == kHostNoErr &&
                     dp->GetEnumerated(g.Get(), C("Ornt"), &type, &value) == kHostNoErr;
                // Deleting all guides would lose one that could not be read: then leave them all.
                if (!ok) return kHostErrParam;
                guide.horizontal = value == C("Hrzn");
                kept.push_back(guide);
            }
            if (kept.empty()) return kHostNoErr;
            HostDescriptorHandle del(true);
            HostReferenceHandle all(true);
            HostErr e = ReferenceProcs()->PutEnumerated(all.Get(), C("Gd  "), C("Ordn"), C("Al  "));
            if (!e) e = dp->PutReference(del.Get(), C("null"), all.Get());
            if (!e) e = Play(C("Dlt "), del.Get());
            if (e) return e;
            for (const Guide& g : kept)
            {
                double p = g.position;
                // A position in percent already follows the document's size, so it stays. Others
                // scale across the guide's direction: a horizontal guide at 50 moves to 100 when
                // the height is 200 percent.
                if (g.unit != kHostUnitPercent)
                    p = p *
                        (g.horizontal ? AutomationScalePercent.heightPercent
                                      : AutomationScalePercent.widthPercent) /
                        100;
                HostDescriptorHandle mk(true), obj(true);
                e = dp->PutUnitFloat(obj.Get(), C("Pstn"), g.unit, p);
                if (!e)
                    e = dp->PutEnumerated(obj.Get(), C("Ornt"), C("Ornt"),
                                          g.horizontal ? C("Hrzn") : C("Vrtc"));
                if (!e) e = dp->PutObject(mk.Get(), C("Nw  "), C("Gd  "), obj.Get());
                if (!e) e = Play(C("Mk  "), mk.Get());
                if (e) return e;
            }
            return kHostNoErr;
        });
}

// Transforms whichever layer is the host's target, so PrepareHostLayerRegion must have made the
// wanted layer current as well as set the regions.
HostErr ScaleHostLayer()
{
    return Guarded(
        []
        {
            const HostActionDescriptorProcs* dp = DescriptorProcs();
            const IntRect& s = CurrentHostRegions.source;
            const IntRect& t = CurrentHostRegions.destination;
            HostDescriptorHandle d(true), ofst(true);
            HostReferenceHandle ref(true);
            HostErr e = ReferenceProcs()->PutEnumerated(ref.Get(), C("Lyr "), C("Ordn"), C("Trgt"));
            if (!e) e = dp->PutReference(d.Get(), C("null"), ref.Get());
            if (!e) e = dp->PutEnumerated(d.Get(), C("FTcs"), C("QCSt"), C("Qcsa"));
            // The offset runs from the source's centre to the destination's. For source (10, 0,
            // 50, 50) and destination (0, 0, 100, 100) it is 50 + 0 - 10 - 25 = 15 across and 50 +
            // 0 - 0 - 25 = 25 down. The halves are integer divisions.
            if (!e)
                e = dp->PutUnitFloat(ofst.Get(), C("Hrzn"), kHostUnitPixels,
                                     t.width / 2 + t.x - s.x - s.width / 2);
            if (!e)
                e = dp->PutUnitFloat(ofst.Get(), C("Vrtc"), kHostUnitPixels,
                                     t.height / 2 + t.y - s.y - s.height / 2);
            if (!e) e = dp->PutObject(d.Get(), C("Ofst"), C("Ofst"), ofst.Get());
            if (!e)
                e = dp->PutUnitFloat(d.Get(), C("Wdth"), kHostUnitPercent,
                                     AutomationScalePercent.widthPercent);
            if (!e)
                e = dp->PutUnitFloat(d.Get(), C("Hght"), kHostUnitPercent,
                                     AutomationScalePercent.heightPercent);
            return e ? e : Play(C("Trnf"), d.Get());
        });
}

bool ReadHostChannels(AutomationFilterData& data, HostActionDescriptor* document)
{
    const HostActionDescriptorProcs* dp = DescriptorProcs();
    int32_t count = 0;
    if (dp->GetInteger(document, C("NmbO"), &count) != kHostNoErr) return false;
    for (int32_t i = 1; i <= count; ++i)
    {
        HostActionDescriptor* raw = nullptr;
        // One unreadable channel fails the whole read, because skipping it would shift the later
        // entries away from the host's numbers.
        if (GetIndexedProperty(uint32_t(i), C("Chnl"), 0, &raw, nullptr) != kHostNoErr || !raw) return false;
        HostDescriptorHandle ch;
        *ch.Receive() = raw;
        auto* c = new tcPsChannel;
        uint8_t visible = 0;
        c->visible = dp->GetBoolean(ch.Get(), C("Vsbl"), &visible) == kHostNoErr ? int32_t(visible != 0) : -1;
        uint8_t has = 0;
        if (dp->HasKey(ch.Get(), C("ChnN"), &has) == kHostNoErr && has)
            c->name = GetStringValue(ch.Get(), C("ChnN"), "Channel");
        has = 0;
        // The key's presence marks an alpha channel, not its value; -1 means that the question
        // itself failed.
        c->alpha = dp->HasKey(ch.Get(), C("AChn"), &has) == kHostNoErr ? int32_t(has != 0) : -1;
        data.channels.Append(c);
    }
    return true;
}

HostErr ReadHostLayers(AutomationFilterData& data)
{
    const HostActionDescriptorProcs* dp = DescriptorProcs();
    // This entry is added whether or not there is a background, so that host layer e sits at index
    // e.
    auto* background = new tcPsLayer;
    data.layers.Append(background);
    {
        HostDescriptorHandle name;
        if (GetBackgroundProperty(C("Nm  "), name))
        {
            background->name = GetStringValue(name.Get(), C("Nm  "), "Background");
            data.hasBackground = true;
        }
    }
    HostType boundsKey = 0;
    // These keys have no fixed code here, so the host is asked for them by string at run time.
    Check(data, ControlProcs()->StringIDToTypeID("bounds", &boundsKey));
    {
        HostDescriptorHandle b;
        if (GetBackgroundProperty(boundsKey, b))
        {
            IntRect r;
            Check(data, ReadBounds(b.Get(), boundsKey, r));
            data.layerBounds.Append(r);
        }
    }
    if (data.hasBackground)
    {
        background->kind = tcPsLayer::kPixels;
        HostDescriptorHandle v;
        uint8_t visible = 1;
        if (!GetBackgroundProperty(C("Vsbl"), v) ||
            dp->GetBoolean(v.Get(), C("Vsbl"), &visible) != kHostNoErr)
            visible = 1;
        background->visible = visible != 0;
    }
    // Without bounds for the background a zero rectangle takes slot 0, which keeps layerBounds in
    // step with layers.
    if (data.layerBounds.count == 0) data.layerBounds.Append(IntRect(0, 0, 0, 0));
    background->bounds = data.layerBounds.data[0];

    // A document whose layers are all deselected has no target to read: it runs without one.
    int32_t item = 0;
    // With a background the host's item number is one higher than the list index: item 3 is entry
    // 2. Without one, item 3 is entry 3.
    if (GetTargetProperty(C("Lyr "), C("ItmI"), &item, nullptr) == kHostNoErr)
        data.targetLayer = data.hasBackground ? item - 1 : item;

    HostType vectorMaskKey = 0, textShapeKey = 0;
    Check(data, ControlProcs()->StringIDToTypeID("vectorMask", &vectorMaskKey));
    Check(data, ControlProcs()->StringIDToTypeID("textShape", &textShapeKey));

    for (int32_t e = 1; e <= data.layerCount; ++e)
    {
        auto* layer = new tcPsLayer;
        layer->hostIndex = e;
        uint8_t flag = 0;
        layer->visible = GetIndexedProperty(uint32_t(e), C("Lyr "), C("Vsbl"), &flag, nullptr) == kHostNoErr
                             ? flag != 0
                             : -1;
        HostActionDescriptor* raw = nullptr;
        // Whether a text layer can be read at this index decides the kind; the descriptor itself
        // is not used further.
        const bool text = GetIndexedProperty(uint32_t(e), C("TxLr"), 0, &raw, nullptr) == kHostNoErr && raw;
        {
            HostDescriptorHandle t;
            *t.Receive() = raw;
        }
        raw = nullptr;
        const HostErr err = GetIndexedProperty(uint32_t(e), C("Lyr "), 0, &raw, nullptr);
        HostDescriptorHandle desc;
        *desc.Receive() = raw;
        if (err != kHostNoErr)
        {
            // The layer is not in the list yet, so nothing else would free it when Check throws.
            delete layer;
            Check(data, err);
        }
        const bool adjustment = HasKey(desc.Get(), C("Adjs"));
        layer->name = GetStringValue(desc.Get(), C("Nm  "), "Layer");
        if (!HasKey(desc.Get(), boundsKey))
        {
            delete layer;
            // Returned, not thrown; ReadHostDocument passes the code to Check, which raises it.
            return HostCode("PiH0");
        }
        IntRect r;
        const HostErr be = ReadBounds(desc.Get(), boundsKey, r);
        if (be != kHostNoErr)
        {
            delete layer;
            Check(data, be);
        }
        data.layerBounds.Append(r);
        layer->bounds = r;
        flag = 0;
        layer->userMask = GetIndexedProperty(uint32_t(e), C("Lyr "), C("UsrM"), &flag, nullptr) == kHostNoErr
                              ? flag != 0
                              : -1;
        // An adjustment layer stays one even if it also answered as text.
        layer->kind = adjustment ? tcPsLayer::kAdjustment : text ? tcPsLayer::kText : tcPsLayer::kPixels;
        data.layers.Append(layer);
        if (!adjustment && !text)
        {
            // The path queries below name no layer, so this one must be current in the host first.
            // It has to be in the list by now, as SelectLayer looks up its hostIndex there.
            data.MakeLayerCurrent(int32_t(data.layers.Count() - 1));
            int32_t paths = 0;
            if (GetTargetProperty(C("Dcmn"), C("NmbP"), &paths, nullptr) == kHostNoErr)
            {
                for (int which = 0; which < 2; ++which)
                {
                    HostReferenceHandle pr(true);
                    HostDescriptorHandle got;
                    HostErr pe = ReferenceProcs()->PutEnumerated(pr.Get(), C("Path"), C("Ordn"),
                                                                 which == 0 ? vectorMaskKey : textShapeKey);
                    // A path that cannot be fetched is recorded as 0, meaning absent, not as
                    // unknown.
                    if (!pe) pe = ControlProcs()->Get(got.Receive(), pr.Get());
                    (which == 0 ? layer->vectorMask : layer->textShape) = pe == kHostNoErr && got.Get();
                }
            }
        }
    }
    return kHostNoErr;
}

HostErr ReadHostDocument(AutomationFilterData& data)
{
    HostActionDescriptor* raw = nullptr;
    HostDescriptorHandle document;
    Check(data, GetTargetProperty(C("Dcmn"), 0, &raw, nullptr));
    *document.Receive() = raw;
    if (!ReadHostChannels(data, document.Get())) return -1;
    // The layer count and the background flag must be known before ReadHostLayers, which loops
    // over the one and relies on the other.
    Check(data, DescriptorProcs()->GetInteger(document.Get(), C("NmbL"), &data.layerCount));
    HostType bgKey = 0;
    Check(data, ControlProcs()->StringIDToTypeID("hasBackgroundLayer", &bgKey));
    uint8_t has = 0;
    Check(data, DescriptorProcs()->HasKey(document.Get(), bgKey, &has));
    uint8_t bg = 0;
    if (has) Check(data, DescriptorProcs()->GetBoolean(document.Get(), bgKey, &bg));
    data.hasBackground = has && bg;
    const HostErr layersErr = ReadHostLayers(data);
    Check(data, layersErr);
    if (data.targetLayer != -1)
    {
        if (data.hasBackground)
            data.startLayer = 0;
        else
        {
            // Each search tries the target first and is looser than the one before: visible layers
            // without a vector mask, then hidden ones too, then those with both a vector and a
            // user mask.
            data.startLayer = FindProcessableLayer(data, data.targetLayer, true, true);
            if (data.startLayer < 0)
                data.startLayer = FindProcessableLayer(data, data.targetLayer, false, true);
            if (data.startLayer < 0)
                data.startLayer = FindProcessableLayer(data, data.targetLayer, false, false);
        }
        // If no layer qualifies, the user's target is selected again. Reading the layers has moved
        // the host's selection along the pixel layers, so this step is needed either way.
        const int32_t select = data.startLayer >= 0 ? data.startLayer : data.targetLayer;
        if (data.SelectLayer(select)) data.layerMadeCurrent = select;
    }
    return kHostNoErr;
}
