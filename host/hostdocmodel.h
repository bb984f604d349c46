// The host document of one automation call: its layers, channels and bounds, read before the
// application starts; the geometry of the enlarged canvas; and the host operations the batch and
// the row writer call (selections, visibility, canvas, resolution, guides, transform). Every host
// operation reports a failure as its result: a suite that cannot be had fails the operation.
// Only the reading, which runs inside the entry, raises the data with its last host error.
#pragma once

#include <cstdint>

#include "host/sdk/hostsdk.h"
#include "libs/gfxlib/valuearray.h"
#include "zel/ptrlist.h"
#include "zel/zelgeometry.h"
#include "zel/zelstring.h"

struct tcPsLayer
{
    enum Kind
    {
        kPixels = 0,
        kText = 1,
        kAdjustment = 2,
        kNoPixels = 3,
        kNoLayer = 4
    };
    int32_t hostIndex = 0;
    IntRect bounds{0, 0, 0, 0};
    int32_t visible = -1;
    int32_t kind = kNoLayer;
    int32_t userMask = -1;
    String name;
    int32_t vectorMask = -1;
    int32_t textShape = -1;
};

struct tcPsChannel
{
    String name;
    int32_t alpha = -1;
    int32_t visible = -1;
};

struct IntSizePair
{
    int32_t width = 0, height = 0;
    bool operator==(const IntSizePair&) const = default;
};

class tcAutomationPlugin
{
};
class tcPsResizePlugin : public tcAutomationPlugin
{
};

class AutomationFilterData : public tcPsResizePlugin
{
public:
    AutomationFilterData() = default;
    ~AutomationFilterData();
    AutomationFilterData(const AutomationFilterData&) = delete;
    AutomationFilterData& operator=(const AutomationFilterData&) = delete;

    String GetLayerName(uint64_t n) const;
    bool IsLayerUsable(uint64_t n) const;
    // Marks the layer as one whose pixels the host cannot give; the layer is current already.
    void ProbeLayer(uint64_t n);
    bool SelectLayer(int32_t n);
    bool MakeLayerCurrent(int32_t n);
    bool SelectChannel(uint64_t i);
    bool SelectColourChannels();
    void ComputeHostGeometry(double sx, double sy, double resolution);

    int32_t targetLayer = -1;
    int32_t currentLayer = -1;
    int32_t startLayer = -1;
    ValueArray<IntRect> layerBounds;
    DynList<tcPsLayer> layers;
    DynList<tcPsChannel> channels;
    bool hasBackground = false;
    int32_t layerMadeCurrent = -1;
    int32_t layerCount = -1;
    IntSizePair canvasStep1, canvasStep2;
    ValueArray<IntRect> sourceRects, destRects;
    IntSizePair finalStep1, finalSize;
    double resolution = 0;
    int32_t lastHostError = 0;
};

// The shared host regions of the running job.
struct HostRegions
{
    IntRect source{0, 0, 0, 0};
    IntRect destination{0, 0, 0, 0};
    bool wholeDocument = true;
};
extern HostRegions CurrentHostRegions;
struct AutomationScale
{
    double widthPercent = 100, heightPercent = 100;
};
extern AutomationScale AutomationScalePercent;

// The automation data of the running call (null outside one).
extern AutomationFilterData* CurrentAutomationData;

HostErr ReadHostDocument(AutomationFilterData& data);
bool ReadHostChannels(AutomationFilterData& data, HostActionDescriptor* document);
HostErr ReadHostLayers(AutomationFilterData& data);

bool IsLayerProcessable(const tcPsLayer& layer, bool requireVisible, bool strictMask);
int32_t FindProcessableLayer(const AutomationFilterData& data, int32_t start, bool requireVisible,
                             bool strictMask);

bool ShowHostLayer(int32_t hostIndex, bool show);
bool SelectHostChannel(int32_t channelNumber, bool extend);
bool SetHostSelection(const IntRect& rect);
bool InvertHostSelection();
bool DeleteHostSelection();

IntRect ScaleHostRect(const IntRect& rect, double sx, double sy);
IntSizePair PrepareHostLayerRegion(int32_t layer, bool makeCurrent);
HostErr SetHostCanvasSize(int32_t width, int32_t height, bool topLeft, bool relative);
HostErr PrepareHostCanvas(AutomationFilterData& data);
HostErr FinishHostDocumentSize(AutomationFilterData& data);
void ScaleHostGuides(AutomationFilterData& data);
HostErr ScaleHostLayer();
