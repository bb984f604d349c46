// The test host: its document rules on hand-computed documents, suspended history, the host's
// 16-bit samples in files, the descriptor forms, and the program with a probe bundle.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "host/suites/hostobjects.h"
#include "host/suites/hostreaders.h"
#include "host/suites/hostsuiteholder.h"
#include "host/suites/proxyprotocol.h"
#include "testsupport/tempfolder.h"
#include "tools/ov9-host/filterprocess.h"
#include "tools/ov9-host/testhost.h"

namespace
{
using testsupport::TempFolder;

// A file that cannot be opened reads as an empty string, so a missing output file shows up as a
// difference or a failed search in the caller's check, not as an error here.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The stream is a temporary, so the file is flushed and closed before the function returns and can
// be loaded at once. An existing file is replaced, and binary mode keeps line ends and zero bytes
// as given.
void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// An 8-bit PAM of the given samples, interleaved.
void WritePam(const std::string& path, int width, int height, int depth, const char* tuple,
              std::initializer_list<int> samples)
{
    PixelFile file;
    file.width = width;
    file.height = height;
    file.depth = depth;
    file.tupleType = tuple;
    for (int v : samples)
        file.samples.push_back(float(v));
    // The cast comes first so that the product is formed in size_t. A 4 × 3 file of depth 2 needs
    // 24 samples. A failed ASSERT leaves just this helper, and the calling test goes on.
    ASSERT_EQ(file.samples.size(), size_t(width) * height * depth) << path;
    std::string error;
    ASSERT_TRUE(WritePixelFile(path, file, error)) << error;
}

// Plays through the suites, as a plug-in does.
struct Play
{
    // The Play owns its descriptor and the setters return the Play itself, so a temporary can be
    // filled and run in one expression: it lives until that whole expression ends.
    HostDescriptorHandle descriptor{true};

    Play& Reference(HostKey key, std::initializer_list<HostReferencePart> parts)
    {
        HostReferenceHandle r(true);
        AddParts(r.Get(), parts);
        DescriptorProcs()->PutReference(descriptor.Get(), key, r.Get());
        return *this;
    }
    // Puts the reference as the one item of a list instead of directly under the key. The tests
    // send 'Show' and 'Hd  ' in this form, while 'slct' and 'Dlt ' get a plain reference.
    Play& ReferenceList(HostKey key, std::initializer_list<HostReferencePart> parts)
    {
        HostReferenceHandle r(true);
        AddParts(r.Get(), parts);
        HostListHandle l(true);
        ListProcs()->PutReference(l.Get(), r.Get());
        DescriptorProcs()->PutList(descriptor.Get(), key, l.Get());
        return *this;
    }
    // The unit travels with the number and matters to the receiver: the resolution test sends 300
    // once as a resolution and once in pixels, and the second play must be refused.
    Play& Unit(HostKey key, HostType unit, double v)
    {
        DescriptorProcs()->PutUnitFloat(descriptor.Get(), key, unit, v);
        return *this;
    }
    Play& Bool(HostKey key, bool v)
    {
        DescriptorProcs()->PutBoolean(descriptor.Get(), key, v);
        return *this;
    }
    Play& Enum(HostKey key, HostType type, HostType value)
    {
        DescriptorProcs()->PutEnumerated(descriptor.Get(), key, type, value);
        return *this;
    }
    // The inner Play must still be alive during the call, since its descriptor is read here. The
    // tests therefore build it as a named variable first.
    Play& Object(HostKey key, HostType cls, Play& inner)
    {
        DescriptorProcs()->PutObject(descriptor.Get(), key, cls, inner.descriptor.Get());
        return *this;
    }
    // The event must point at four characters and their terminator, because the pointer is read as
    // an array of five; shorter codes are padded with spaces, as in "Mk  ". With withDescriptor
    // false the host gets a null descriptor, which is not the same as an empty one. The error is
    // returned, so a test can expect a refusal.
    HostErr Run(const char* event, bool withDescriptor = true)
    {
        HostDescriptorHandle result;
        HostErr err =
            ControlProcs()->Play(result.Receive(), HostCode(*reinterpret_cast<const char(*)[5]>(event)),
                                 withDescriptor ? descriptor.Get() : nullptr, kHostPlaySilent);
        // The result is looked at only after a play that succeeded; for a refused play the error
        // code is the whole answer.
        if (err == kHostNoErr)
        {
            // EXPECT is needed here, since ASSERT returns without a value and cannot stand in a
            // function that returns an error code.
            EXPECT_EQ(CheckPlayResult(result.Get()), 0) << event; // an empty result, never 'Msge'
        }
        return err;
    }
    // Adds the parts in the order given. Which fields of a part count depends on its form: an
    // index part uses cls and index, an enumerated one cls, type and value.
    static void AddParts(HostActionReference* r, std::initializer_list<HostReferencePart> parts)
    {
        for (const HostReferencePart& p : parts)
            switch (p.form)
            {
            case HostReferencePart::Index:
                ReferenceProcs()->PutIndex(r, p.cls, p.index);
                break;
            case HostReferencePart::Enumerated:
                ReferenceProcs()->PutEnumerated(r, p.cls, p.type, p.value);
                break;
            case HostReferencePart::Property:
                // A property part carries its key in the value field, so the type and index are
                // left at 0, as in the 'fsel' reference of the selection test.
                ReferenceProcs()->PutProperty(r, p.cls, p.value);
                break;
            }
    }
};

// The array parameter accepts only literals of exactly four characters, so a code with a missing
// space does not compile. Layer 0 means the background. Channels count from 1 with the colour
// channels first, so in an RGB document the manifest's channel 1 is index 4.
HostReferencePart Index(const char (&cls)[5], uint32_t index)
{
    return {HostReferencePart::Index, HostCode(cls), index, 0, 0};
}
// Names an element by its standing instead of its number: "Trgt" is the current one and "Al  "
// stands for all of them. The number field is unused and stays 0.
HostReferencePart Ordinal(const char (&cls)[5], const char (&value)[5])
{
    return {HostReferencePart::Enumerated, HostCode(cls), 0, HostCode("Ordn"), HostCode(value)};
}

// Gives each test a host of its own, reached the way a plug-in reaches it, through HostBasicSuite
// and the suites. Load sets the starting document, Play objects change it, and ExpectDocument
// compares it with a document described by a second manifest.
class TestHostRules : public ::testing::Test
{
protected:
    // This must come before the first Play, because the suite helpers find their procedures
    // through this global pointer.
    void SetUp() override { HostBasicSuite = host.Basic(); }
    void TearDown() override
    {
        // The suites go back while HostBasicSuite still points at the host; only then is the
        // pointer cleared.
        ReleaseHostSuites();
        HostBasicSuite = nullptr;
        // The handles local to the test body are gone by now, so an object still counted was left
        // behind by a suite call or by a test that did not give it back.
        EXPECT_EQ(host.LiveObjects(), 0u);
    }
    // Writes the manifest beside the pixel files, so its file names need no folder. A test may
    // call it again to replace the document halfway through.
    void Load(const std::string& manifest)
    {
        WriteFile(folder / "doc.ini", manifest);
        std::string error;
        ASSERT_TRUE(host.document.Load(folder / "doc.ini", error)) << error;
    }
    // The document must be the one the expected manifest describes; on a difference both are
    // written out and their manifests compared, which says where.
    void ExpectDocument(const std::string& manifest)
    {
        WriteFile(folder / "expected.ini", manifest);
        HostDocument expected;
        std::string error;
        ASSERT_TRUE(expected.Load(folder / "expected.ini", error)) << error;
        // This comparison alone decides. The files written below serve only to show where the two
        // documents part.
        if (host.document == expected) return;
        ASSERT_TRUE(host.document.Save(folder / "got", error)) << error;
        ASSERT_TRUE(expected.Save(folder / "want", error)) << error;
        EXPECT_EQ(ReadFile(folder / "got/manifest.ini"), ReadFile(folder / "want/manifest.ini"));
        // Reached only for unequal documents, so the test fails even when both manifests read the
        // same and the difference lies in the samples.
        ADD_FAILURE() << "documents differ (pixels, if the manifests agree)";
    }

    // Declared before the host so that it is destroyed after it: the folder with the document's
    // files outlasts the host.
    TempFolder folder{"ov9host"};
    TestHost host;
};

TEST_F(TestHostRules, CanvasSizeGrowsAtTheBottomRightThenCropsAtTheTopLeft)
{
    // Each sample has its own value, and the alpha channel below repeats them plus 100, so a
    // shifted row or column can be traced to its source pixel.
    WritePam(folder / "bg.pam", 4, 3, 1, "GRAYSCALE", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    WritePam(folder / "alpha.pam", 4, 3, 1, "GRAYSCALE",
             {101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112});
    WritePam(folder / "layer.pam", 2, 2, 2, "GRAYSCALE_ALPHA", {50, 255, 51, 255, 52, 128, 53, 0});
    const std::string layers =
        "[layer 1]\nfile = layer.pam\nx = 3\ny = 2\n[channel 1]\nfile = alpha.pam\nname = Mask\n";
    Load("[document]\nmode = 1\nwidth = 4\nheight = 3\nbackground = 200\ntarget = 1\n[background]\nfile = "
         "bg.pam\n" +
         layers);

    // Two columns and a row more, anchored bottom-right: the old canvas moves by (2, 1).
    ASSERT_EQ(Play()
                  .Bool(HostCode("Rltv"), true)
                  .Unit(HostCode("Wdth"), kHostUnitPixels, 2)
                  .Unit(HostCode("Hght"), kHostUnitPixels, 1)
                  .Enum(HostCode("Hrzn"), HostCode("HrzL"), HostCode("Rght"))
                  .Enum(HostCode("Vrtc"), HostCode("VrtL"), HostCode("Btom"))
                  .Run("CnvS"),
              kHostNoErr);
    // The new left columns and top row take the background value 200. Old pixel (0, 0) with value
    // 1 lands at (2, 1), which is sample 1 × 6 + 2 = 8.
    WritePam(
        folder / "bg2.pam", 6, 4, 1, "GRAYSCALE",
        {200, 200, 200, 200, 200, 200, 200, 200, 1, 2, 3, 4, 200, 200, 5, 6, 7, 8, 200, 200, 9, 10, 11, 12});
    // The alpha channel moves by the same (2, 1), but its new area is filled with 0, not with the
    // background value.
    WritePam(
        folder / "alpha2.pam", 6, 4, 1, "GRAYSCALE",
        {0, 0, 0, 0, 0, 0, 0, 0, 101, 102, 103, 104, 0, 0, 105, 106, 107, 108, 0, 0, 109, 110, 111, 112});
    // The layer keeps its file, so its pixels are untouched; only its position moves, from (3, 2)
    // to (3 + 2, 2 + 1) = (5, 3).
    ExpectDocument("[document]\nmode = 1\nwidth = 6\nheight = 4\nbackground = 200\ntarget = 1\n"
                   "[background]\nfile = bg2.pam\n[layer 1]\nfile = layer.pam\nx = 5\ny = 3\n"
                   "[channel 1]\nfile = alpha2.pam\nname = Mask\n");

    // Down to 3 × 2 at the top-left: the layer now lies outside the canvas and keeps every pixel.
    ASSERT_EQ(Play()
                  .Unit(HostCode("Wdth"), kHostUnitPixels, 3)
                  .Unit(HostCode("Hght"), kHostUnitPixels, 2)
                  .Enum(HostCode("Hrzn"), HostCode("HrzL"), HostCode("Left"))
                  .Enum(HostCode("Vrtc"), HostCode("VrtL"), HostCode("Top "))
                  .Run("CnvS"),
              kHostNoErr);
    // Rows 0 and 1 of the 6 × 4 canvas, cut to three columns: only old pixel 1 at (2, 1) is left
    // among the fill. With the top-left corner fixed nothing moves, so the layer stays at (5, 3).
    WritePam(folder / "bg3.pam", 3, 2, 1, "GRAYSCALE", {200, 200, 200, 200, 200, 1});
    WritePam(folder / "alpha3.pam", 3, 2, 1, "GRAYSCALE", {0, 0, 0, 0, 0, 101});
    ExpectDocument("[document]\nmode = 1\nwidth = 3\nheight = 2\nbackground = 200\ntarget = 1\n"
                   "[background]\nfile = bg3.pam\n[layer 1]\nfile = layer.pam\nx = 5\ny = 3\n"
                   "[channel 1]\nfile = alpha3.pam\nname = Mask\n");

    // A side of 0 is refused although the other side is valid.
    EXPECT_NE(Play()
                  .Unit(HostCode("Wdth"), kHostUnitPixels, 0)
                  .Unit(HostCode("Hght"), kHostUnitPixels, 2)
                  .Run("CnvS"),
              kHostNoErr);
}

TEST_F(TestHostRules, SelectingLayersAndChannelsAndShowingLayers)
{
    const std::string doc =
        "[document]\nmode = 3\nwidth = 2\nheight = 2\ntarget = 1\n"
        "[layer 1]\nwidth = 1\nheight = 1\n[layer 2]\nwidth = 1\nheight = 1\nvisible = no\n"
        "[channel 1]\n[channel 2]\n";
    Load(doc);
    EXPECT_EQ(Play().Reference(HostCode("null"), {Index("Lyr ", 2)}).Run("slct"),
              kHostNoErr); // hidden, still
    // The three colour channels come first in mode 3, so index 4 is the first alpha channel and
    // index 5 the second.
    EXPECT_EQ(Play().Reference(HostCode("null"), {Index("Chnl", 4)}).Run("slct"), kHostNoErr);
    // 'Extd' adds the channel to those selected instead of replacing them, which leaves 4 and 5
    // selected.
    EXPECT_EQ(Play().Reference(HostCode("null"), {Index("Chnl", 5)}).Bool(HostCode("Extd"), true).Run("slct"),
              kHostNoErr);
    EXPECT_EQ(Play().ReferenceList(HostCode("null"), {Index("Lyr ", 2)}).Run("Show"), kHostNoErr);
    EXPECT_EQ(Play().ReferenceList(HostCode("null"), {Index("Lyr ", 1)}).Run("Hd  "), kHostNoErr);
    // Besides the channels this checks that selecting a hidden layer made it the target, and that
    // showing and hiding afterwards swapped the two visibilities without moving the target.
    ExpectDocument("[document]\nmode = 3\nwidth = 2\nheight = 2\ntarget = 2\nselected-channels = 4 5\n"
                   "[layer 1]\nwidth = 1\nheight = 1\nvisible = no\n[layer 2]\nwidth = 1\nheight = 1\n"
                   "[channel 1]\n[channel 2]\n");
    // Replacing drops the extension again.
    EXPECT_EQ(Play().Reference(HostCode("null"), {Index("Chnl", 2)}).Run("slct"), kHostNoErr);
    EXPECT_EQ(host.document.selectedChannels, std::vector<int>{2});

    struct Case
    {
        const char* name;
        HostReferencePart part;
    };
    // The numbers lie just outside the ranges: the document has 2 layers and 3 + 2 = 5 channels.
    // Channels have no element 0, while layers do, as the select of layer 0 below shows.
    const Case refused[] = {
        {"layer beyond the count", Index("Lyr ", 3)},
        {"channel 0", Index("Chnl", 0)},
        {"channel beyond the count", Index("Chnl", 6)},
    };
    for (const Case& c : refused)
        EXPECT_NE(Play().Reference(HostCode("null"), {c.part}).Run("slct"), kHostNoErr) << c.name;
    // Layer 0 is the background, which this document has.
    EXPECT_EQ(Play().Reference(HostCode("null"), {Index("Lyr ", 0)}).Run("slct"), kHostNoErr);
    EXPECT_EQ(host.document.target, 0);
    Load("[document]\nmode = 3\nwidth = 2\nheight = 2\nhas-background = no\n[layer 1]\nwidth = 1\nheight = "
         "1\n");
    // The same reference that selected the background above must fail here, because this document
    // has none.
    EXPECT_NE(Play().Reference(HostCode("null"), {Index("Lyr ", 0)}).Run("slct"), kHostNoErr);
    int32_t item = 0;
    // Asks for the item index of the target layer. With a background the index is one higher, as
    // in the reader test below, where target 3 answers 4.
    EXPECT_EQ(GetTargetProperty(HostCode("Lyr "), HostCode("ItmI"), &item, nullptr), kHostNoErr);
    EXPECT_EQ(item, 1); // without a background the item index is the list index
}

TEST_F(TestHostRules, SetInvertAndDeleteTheSelectionInEachKindOfTarget)
{
    WritePam(folder / "bg.pam", 4, 3, 1, "GRAYSCALE", {10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10});
    WritePam(folder / "alpha.pam", 4, 3, 1, "GRAYSCALE", {77, 77, 77, 77, 77, 77, 77, 77, 77, 77, 77, 77});
    WritePam(
        folder / "layer.pam", 4, 3, 2, "GRAYSCALE_ALPHA",
        {9, 255, 9, 255, 9, 255, 9, 255, 9, 255, 9, 255, 9, 255, 9, 255, 9, 255, 9, 255, 9, 255, 9, 255});
    // The rectangle x 1..2, y 1..2, inverted: every pixel but those four.
    WritePam(folder / "sel.pam", 4, 3, 1, "GRAYSCALE", {255, 255, 255, 255, 255, 0, 0, 255, 255, 0, 0, 255});
    // Deleting fills the selected pixels with the background value 200. The alpha channel in the
    // next file gets 0 instead, and the layer loses both its value and its coverage.
    WritePam(folder / "bgDeleted.pam", 4, 3, 1, "GRAYSCALE",
             {200, 200, 200, 200, 200, 10, 10, 200, 200, 10, 10, 200});
    WritePam(folder / "alphaDeleted.pam", 4, 3, 1, "GRAYSCALE", {0, 0, 0, 0, 0, 77, 77, 0, 0, 77, 77, 0});
    WritePam(folder / "layerDeleted.pam", 4, 3, 2, "GRAYSCALE_ALPHA",
             {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 255, 9, 255, 0, 0, 0, 0, 9, 255, 9, 255, 0, 0});

    struct Case
    {
        const char* name;
        const char* target; // manifest lines choosing the target
        // The files expected after the delete. In each case two of the three are the starting
        // files, which proves that the play touched nothing but its target.
        const char *background, *layer, *alpha;
    };
    // In the last case layer 1 is still the target, but the selected alpha channel takes the
    // delete instead. In mode 1 there is one colour channel, so the alpha channel is number 2.
    const Case cases[] = {
        {"layer", "target = 1\n", "bg.pam", "layerDeleted.pam", "alpha.pam"},
        {"background", "target = 0\n", "bgDeleted.pam", "layer.pam", "alpha.pam"},
        {"alpha channel", "target = 1\nselected-channels = 2\n", "bg.pam", "layer.pam", "alphaDeleted.pam"},
    };
    // Builds both the starting document and the expected one, so they can differ only in the
    // selection and the three files.
    auto manifest = [](const std::string& target, const std::string& selection, const char* bg,
                       const char* layer, const char* alpha)
    {
        return "[document]\nmode = 1\nwidth = 4\nheight = 3\nbackground = 200\n" + target +
               "selection = " + selection + "\n[background]\nfile = " + bg + "\n[layer 1]\nfile = " + layer +
               "\n[channel 1]\nfile = " + alpha + "\n";
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Load(manifest(c.target, "none", "bg.pam", "layer.pam", "alpha.pam"));
        // The right and bottom edges are exclusive: from 1 to 3 is two pixels each way, four in
        // all.
        Play rect;
        rect.Unit(HostCode("Top "), kHostUnitPixels, 1)
            .Unit(HostCode("Left"), kHostUnitPixels, 1)
            .Unit(HostCode("Btom"), kHostUnitPixels, 3)
            .Unit(HostCode("Rght"), kHostUnitPixels, 3);
        Play setd;
        // The selection is addressed as the 'fsel' property of a channel, and the new shape goes
        // under the key 'T   ' as a rectangle object.
        setd.Reference(HostCode("null"),
                       {{HostReferencePart::Property, HostCode("Chnl"), 0, 0, HostCode("fsel")}})
            .Object(HostCode("T   "), HostCode("Rctn"), rect);
        ASSERT_EQ(setd.Run("setd"), kHostNoErr);
        // Inverting before deleting makes the selected area the irregular one. A delete that
        // cleared the plain rectangle, or the whole canvas, would fail the comparison.
        ASSERT_EQ(Play().Run("Invs", false), kHostNoErr);
        ASSERT_EQ(Play().Run("Dlt ", false), kHostNoErr);
        ExpectDocument(manifest(c.target, "sel.pam", c.background, c.layer, c.alpha));
    }

    // None inverts to all; 'None' deselects.
    Load(manifest("target = 1\n", "none", "bg.pam", "layer.pam", "alpha.pam"));
    ASSERT_EQ(Play().Run("Invs", false), kHostNoErr);
    // In memory a selected pixel is 1, whereas the selection files use 255. One byte stands for
    // each of the 4 × 3 = 12 pixels.
    EXPECT_EQ(host.document.selection, std::vector<uint8_t>(12, 1));
    ASSERT_EQ(Play().Enum(HostCode("T   "), HostCode("Ordn"), HostCode("None")).Run("setd"), kHostNoErr);
    // No selection is an empty vector, distinct from the twelve ones of a full selection.
    EXPECT_TRUE(host.document.selection.empty());
}

TEST_F(TestHostRules, GuidesAreDeletedAndMade)
{
    Load("[document]\nmode = 3\nwidth = 40\nheight = 20\n[guide 1]\nposition = 10\n"
         "[guide 2]\nunit = #Prc\nposition = 25\norientation = vertical\n");
    int32_t count = 0;
    // The count is read as a property of guide 1, so it can be asked only while there is a guide.
    EXPECT_EQ(GetIndexedProperty(1, HostCode("Gd  "), HostCode("Cnt "), &count, nullptr), kHostNoErr);
    EXPECT_EQ(count, 2);
    double position = 0;
    HostType unit = 0;
    // The position comes back in the guide's own unit, 25 percent, and is not turned into pixels
    // of the 40-pixel width.
    EXPECT_EQ(GetIndexedProperty(2, HostCode("Gd  "), HostCode("Pstn"), &position, &unit), kHostNoErr);
    EXPECT_EQ(unit, kHostUnitPercent);
    EXPECT_EQ(position, 25);

    ASSERT_EQ(Play().Reference(HostCode("null"), {Ordinal("Gd  ", "Al  ")}).Run("Dlt "), kHostNoErr);
    // With the guides gone there is no guide 1 to ask, so the Get fails where one might expect a
    // count of 0. A caller has to read this failure as "no guides".
    EXPECT_NE(GetIndexedProperty(1, HostCode("Gd  "), HostCode("Cnt "), &count, nullptr), kHostNoErr);
    Play horizontal, vertical;
    horizontal.Unit(HostCode("Pstn"), kHostUnitPixels, 30)
        .Enum(HostCode("Ornt"), HostCode("Ornt"), HostCode("Hrzn"));
    vertical.Unit(HostCode("Pstn"), kHostUnitPercent, 50)
        .Enum(HostCode("Ornt"), HostCode("Ornt"), HostCode("Vrtc"));
    ASSERT_EQ(Play().Object(HostCode("Nw  "), HostCode("Gd  "), horizontal).Run("Mk  "), kHostNoErr);
    ASSERT_EQ(Play().Object(HostCode("Nw  "), HostCode("Gd  "), vertical).Run("Mk  "), kHostNoErr);
    // The guides are numbered in the order they were made. Guide 1 is written without unit and
    // orientation and must equal the one made in pixels and horizontal, so those are the
    // manifest's defaults.
    ExpectDocument("[document]\nmode = 3\nwidth = 40\nheight = 20\n[guide 1]\nposition = 30\n"
                   "[guide 2]\nunit = #Prc\nposition = 50\norientation = vertical\n");
}

TEST_F(TestHostRules, TransformScalesTheTargetLayerAboutItsCentreAndMovesIt)
{
    WritePam(folder / "layer.pam", 4, 2, 2, "GRAYSCALE_ALPHA",
             {1, 255, 2, 255, 3, 255, 4, 255, 5, 255, 6, 255, 7, 255, 8, 255});
    // Halving the width keeps the second and fourth columns: the centre of new column 0 lies at
    // 0.5 / 0.5 = 1 in the old layer and that of column 1 at 1.5 / 0.5 = 3.
    WritePam(folder / "half.pam", 2, 2, 2, "GRAYSCALE_ALPHA", {2, 255, 4, 255, 6, 255, 8, 255});
    // Doubling the width repeats each pixel, and the one row that is left is the old lower row, 5
    // to 8.
    WritePam(folder / "wide.pam", 8, 1, 2, "GRAYSCALE_ALPHA",
             {5, 255, 5, 255, 6, 255, 6, 255, 7, 255, 7, 255, 8, 255, 8, 255});
    struct Case
    {
        const char* name;
        double width, height, dx, dy;
        const char* file;
        int x, y;
    };
    // Centre (4, 3) of the 4 × 2 layer at (2, 2). Half width: 2 × 2 at (3, 2), then moved by
    // (1, -1). Double width, half height: 8 × 1 at (0, 2); the nearest row is row 1.
    const Case cases[] = {
        {"half width", 50, 100, 1, -1, "half.pam", 4, 1},
        {"double width, half height", 200, 50, 0, 0, "wide.pam", 0, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case starts from the loaded layer again; otherwise the second scale would work on
        // the result of the first.
        Load("[document]\nmode = 1\nwidth = 8\nheight = 4\ntarget = 1\n[layer 1]\nfile = layer.pam\nx = 2\ny "
             "= 2\n");
        Play offset;
        // The offset is sent even when it is 0, 0, so both cases use the same form of the play.
        offset.Unit(HostCode("Hrzn"), kHostUnitPixels, c.dx).Unit(HostCode("Vrtc"), kHostUnitPixels, c.dy);
        ASSERT_EQ(Play()
                      .Reference(HostCode("null"), {Ordinal("Lyr ", "Trgt")})
                      .Enum(HostCode("FTcs"), HostCode("QCSt"), HostCode("Qcsa"))
                      .Object(HostCode("Ofst"), HostCode("Ofst"), offset)
                      .Unit(HostCode("Wdth"), kHostUnitPercent, c.width)
                      .Unit(HostCode("Hght"), kHostUnitPercent, c.height)
                      .Run("Trnf"),
                  kHostNoErr);
        ExpectDocument("[document]\nmode = 1\nwidth = 8\nheight = 4\ntarget = 1\n[layer 1]\nfile = " +
                       std::string(c.file) + "\nx = " + std::to_string(c.x) + "\ny = " + std::to_string(c.y) +
                       "\n");
    }
}

TEST_F(TestHostRules, ImageSizeSetsTheResolutionOnly)
{
    WritePam(folder / "bg.pam", 2, 1, 3, "RGB", {1, 2, 3, 4, 5, 6});
    // The same lines go into the starting and the expected manifest, so the size, the pixels and
    // the guide must come through unchanged.
    const std::string rest = "width = 2\nheight = 1\n[background]\nfile = bg.pam\n[guide 1]\nposition = 1\n";
    Load("[document]\nmode = 3\nresolution = 72\n" + rest);
    ASSERT_EQ(Play().Unit(HostCode("Rslt"), kHostUnitResolution, 300).Run("ImgS"), kHostNoErr);
    ExpectDocument("[document]\nmode = 3\nresolution = 300\n" + rest);
    // The key and the number are the same as before; only the unit is wrong, and that alone must
    // be refused.
    EXPECT_NE(Play().Unit(HostCode("Rslt"), kHostUnitPixels, 300).Run("ImgS"), kHostNoErr);
}

TEST_F(TestHostRules, TheHostAnswersWhatTheDocumentReaderAsks)
{
    // The length is given because the text holds two zero bytes: without it the string would end
    // after "Exif". The blob check at the end of this test compares the same 8 bytes.
    WriteFile(folder / "exif.bin", std::string("Exif\0\0MM", 8));
    Load("[document]\nmode = 3\nwidth = 8\nheight = 6\nexif = exif.bin\ntarget = 3\n"
         "[background]\nvisible = no\n"
         "[layer 1]\nkind = text\nwidth = 2\nheight = 1\nname = Caption\n"
         "[layer 2]\nkind = adjustment\nname = Curves\n"
         "[layer 3]\nx = -2\ny = 1\nwidth = 4\nheight = 3\nuser-mask = yes\nvector-mask = yes\n"
         "[channel 1]\nname = Mask\nvisible = yes\n");
    // These names have no four-character code in the test, so their type IDs are asked from the
    // host before any Get uses them.
    HostType hasBackgroundID = 0, boundsID = 0, vectorMaskID = 0, textShapeID = 0;
    ControlProcs()->StringIDToTypeID("hasBackgroundLayer", &hasBackgroundID);
    ControlProcs()->StringIDToTypeID("bounds", &boundsID);
    ControlProcs()->StringIDToTypeID("vectorMask", &vectorMaskID);
    ControlProcs()->StringIDToTypeID("textShape", &textShapeID);

    struct IntCase
    {
        const char* name;
        uint32_t index; // 0: the target
        HostType cls;
        HostKey key;
        int32_t value;
    };
    // The target is the third layer, and the background below it takes item index 1, so the layer
    // answers 3 + 1 = 4. A manifest target of 3 and an item index of 3 are therefore different
    // layers here.
    const IntCase integers[] = {
        {"layer count", 0, HostCode("Dcmn"), HostCode("NmbL"), 3},
        {"channel count: three colour channels and the alpha channel", 0, HostCode("Dcmn"), HostCode("NmbO"),
         4},
        {"paths", 0, HostCode("Dcmn"), HostCode("NmbP"), 1},
        {"target item index", 0, HostCode("Lyr "), HostCode("ItmI"), 4},
    };
    for (const IntCase& c : integers)
    {
        // A value that no case expects, so a Get that reports success without writing anything is
        // noticed.
        int32_t v = -99;
        EXPECT_EQ(c.index ? GetIndexedProperty(c.index, c.cls, c.key, &v, nullptr)
                          : GetTargetProperty(c.cls, c.key, &v, nullptr),
                  kHostNoErr)
            << c.name;
        EXPECT_EQ(v, c.value) << c.name;
    }
    uint8_t flag = 0;
    EXPECT_EQ(GetTargetProperty(HostCode("Dcmn"), hasBackgroundID, &flag, nullptr), kHostNoErr);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(GetIndexedProperty(3, HostCode("Lyr "), HostCode("UsrM"), &flag, nullptr), kHostNoErr);
    EXPECT_EQ(flag, 1);
    HostDescriptorHandle background;
    ASSERT_TRUE(GetBackgroundProperty(HostCode("Vsbl"), background));
    // The flag still holds 1 from the check before, so reading 0 proves that the background's
    // visibility was really fetched.
    EXPECT_EQ(GetTypedValue(background.Get(), HostCode("Vsbl"), &flag, nullptr), kHostNoErr);
    EXPECT_EQ(flag, 0);

    // Layer 3's bounds, as the reader turns them into a rectangle.
    HostDescriptorHandle bounds;
    HostType cls = 0;
    ASSERT_EQ(GetIndexedProperty(3, HostCode("Lyr "), boundsID, bounds.Receive(), &cls), kHostNoErr);
    EXPECT_EQ(cls, HostCode("Rctn"));
    // Right and bottom are exclusive edges: -2 + 4 = 2 and 1 + 3 = 4. The left edge stays at -2,
    // so the bounds are those of the layer and are not cut at the canvas.
    const std::pair<HostKey, double> edges[] = {
        {HostCode("Left"), -2}, {HostCode("Top "), 1}, {HostCode("Rght"), 2}, {HostCode("Btom"), 4}};
    for (const auto& [key, edge] : edges)
    {
        double v = 0;
        HostType unit = 0;
        EXPECT_EQ(GetTypedValue(bounds.Get(), key, &v, &unit), kHostNoErr);
        EXPECT_EQ(v, edge);
        EXPECT_EQ(unit, kHostUnitPixels);
    }

    // Text layers are elements of 'TxLr'; adjustment layers carry 'Adjs'; only alpha channels 'AChn'.
    HostDescriptorHandle whole;
    // Key 0 asks for the whole element instead of one of its properties.
    EXPECT_EQ(GetIndexedProperty(1, HostCode("TxLr"), 0, whole.Receive(), nullptr), kHostNoErr);
    EXPECT_NE(GetIndexedProperty(2, HostCode("TxLr"), 0, whole.Receive(), nullptr), kHostNoErr);
    ASSERT_EQ(GetIndexedProperty(2, HostCode("Lyr "), 0, whole.Receive(), nullptr), kHostNoErr);
    uint8_t has = 0;
    DescriptorProcs()->HasKey(whole.Get(), HostCode("Adjs"), &has);
    EXPECT_EQ(has, 1);
    // One channel of each kind: 1 is the first colour channel, 4 the alpha channel after the three
    // colours.
    for (uint32_t channel : {1u, 4u})
    {
        ASSERT_EQ(GetIndexedProperty(channel, HostCode("Chnl"), 0, whole.Receive(), nullptr), kHostNoErr);
        DescriptorProcs()->HasKey(whole.Get(), HostCode("AChn"), &has);
        EXPECT_EQ(has, channel == 4 ? 1 : 0) << channel;
        EXPECT_STREQ(GetStringValue(whole.Get(), HostCode("ChnN"), "Channel").c_str(),
                     channel == 4 ? "Mask" : "Red");
    }
    // The path of the current layer: it has a vector mask, no text shape.
    for (const auto& [id, given] : {std::pair{vectorMaskID, true}, std::pair{textShapeID, false}})
    {
        // The path is named by an ordinal whose value is one of the IDs asked for above. A path
        // the layer does not have makes the Get fail, so the reader learns from the error that it
        // is absent.
        HostReferenceHandle path(true);
        ReferenceProcs()->PutEnumerated(path.Get(), HostCode("Path"), HostCode("Ordn"), id);
        EXPECT_EQ(ControlProcs()->Get(whole.Receive(), path.Get()) == kHostNoErr, given);
    }

    // Blobs through the property suite, as new host handles.
    intptr_t simple = 0;
    HostHandle blob = nullptr;
    ASSERT_EQ(PropertyProcs()->GetProperty(HostCode("8BIM"), HostCode("EXIF"), 0, &simple, &blob),
              kHostNoErr);
    ASSERT_NE(blob, nullptr);
    // A handle points at the pointer to its bytes, hence the single dereference. The size must
    // come from the handle procedures, since the zero bytes rule out reading it as a C string.
    EXPECT_EQ(std::string(*blob, size_t(host.HandleProcs()->getSizeProc(blob))),
              std::string("Exif\0\0MM", 8));
    // The blob belongs to the caller. It has to be disposed here, because handles count among the
    // live objects that TearDown expects to be gone.
    host.HandleProcs()->disposeProc(blob);
    // Cleared first, so that the last check shows a failed GetProperty hands out no handle.
    blob = nullptr;
    EXPECT_NE(PropertyProcs()->GetProperty(HostCode("8BIM"), HostCode("xmpd"), 0, &simple, &blob),
              kHostNoErr);
    EXPECT_EQ(blob, nullptr);
}

// ---- suspended history ----------------------------------------------------------------------
HostErr g_answer = 0;
// Counts the runs of the procedure. It is a global, like the answer above, because the host calls
// a plain function; each case has to reset both.
int g_calls = 0;

// Makes one change of each kind: canvas, resolution, visibility, target, channels, selection,
// samples and guides. A state that the host forgot to restore would then show in the comparison.
// The plays' own errors are not looked at; only the answer set by the test goes back to the host.
HostErr ChangeEverything(void*)
{
    ++g_calls;
    // Without 'Rltv' the size is absolute: 3 × 2 becomes 6 × 5, and the anchor at the bottom right
    // moves the old pixels by (3, 3).
    Play()
        .Unit(HostCode("Wdth"), kHostUnitPixels, 6)
        .Unit(HostCode("Hght"), kHostUnitPixels, 5)
        .Enum(HostCode("Hrzn"), HostCode("HrzL"), HostCode("Rght"))
        .Enum(HostCode("Vrtc"), HostCode("VrtL"), HostCode("Btom"))
        .Run("CnvS");
    Play().Unit(HostCode("Rslt"), kHostUnitResolution, 150).Run("ImgS");
    Play().ReferenceList(HostCode("null"), {Index("Lyr ", 1)}).Run("Hd  ");
    Play().Reference(HostCode("null"), {Index("Lyr ", 0)}).Run("slct");
    // In mode 1 channel 2 is the alpha channel. It must be selected before the delete below, which
    // works on the selected channel.
    Play().Reference(HostCode("null"), {Index("Chnl", 2)}).Run("slct");
    // Nothing is selected yet, so inverting selects the whole canvas and the delete then clears
    // the entire channel.
    Play().Run("Invs", false);
    Play().Run("Dlt ", false);
    Play().Reference(HostCode("null"), {Ordinal("Gd  ", "Al  ")}).Run("Dlt ");
    return g_answer;
}

TEST_F(TestHostRules, SuspendedHistoryKeepsOneStepOrRestoresEverything)
{
    WritePam(folder / "bg.pam", 3, 2, 1, "GRAYSCALE", {1, 2, 3, 4, 5, 6});
    WritePam(folder / "alpha.pam", 3, 2, 1, "GRAYSCALE", {7, 8, 9, 10, 11, 12});
    WritePam(folder / "layer.pam", 1, 1, 2, "GRAYSCALE_ALPHA", {40, 255});
    const std::string manifest =
        "[document]\nmode = 1\nwidth = 3\nheight = 2\ntarget = 1\n[background]\nfile = bg.pam\n"
        "[layer 1]\nfile = layer.pam\n[channel 1]\nfile = alpha.pam\n[guide 1]\nposition = 1\n";
    struct Case
    {
        const char* name;
        HostErr answer;
        bool kept;
    };
    // Only answer 0 keeps the changes. An ordinary error and a cancel both bring the old document
    // back, and each must reach the caller as it was given.
    const Case cases[] = {{"success", 0, true}, {"failure", 5, false}, {"cancel", kHostErrCancelled, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Load(manifest);
        // A full copy, taken before any play, to compare with after the host has undone the
        // changes.
        const HostDocument original = host.document;
        g_answer = c.answer;
        g_calls = 0;
        HostReferenceHandle document(true);
        ReferenceProcs()->PutEnumerated(document.Get(), HostCode("Dcmn"), HostCode("Ordn"), HostCode("Trgt"));
        HostZString name = nullptr;
        // The literal is split because "e" is a hexadecimal digit and would be read as part of the
        // escape before it. The length counts UTF-8 bytes: ten letters, two of them with two
        // bytes, make 12.
        ASSERT_EQ(ZStringProcs()->MakeFromCString("Vergr\xC3\xB6\xC3\x9F"
                                                  "ern",
                                                  12, &name),
                  kHostNoErr);
        EXPECT_EQ(ControlProcs()->SuspendHistory(document.Get(), ChangeEverything, nullptr, name), c.answer);
        ZStringProcs()->Release(name);
        EXPECT_EQ(g_calls, 1);
        if (c.kept)
        {
            // Eight plays ran inside the call, yet the history holds a single step, under the name
            // that was passed in.
            EXPECT_EQ(host.document.history, std::vector<std::string>{"Vergr\xC3\xB6\xC3\x9F"
                                                                      "ern"});
            EXPECT_EQ(host.document.width, 6);
            EXPECT_EQ(host.document.resolution, 150);
            EXPECT_TRUE(host.document.guides.empty());
        }
        else
            EXPECT_TRUE(host.document == original);
    }
    // A reference that is not the document: the procedure never runs and nothing changes.
    Load(manifest);
    const HostDocument original = host.document;
    g_calls = 0;
    HostReferenceHandle layer(true);
    ReferenceProcs()->PutIndex(layer.Get(), HostCode("Lyr "), 1);
    // The check of the reference has to come before the procedure is called; the untouched counter
    // below proves that order.
    EXPECT_NE(ControlProcs()->SuspendHistory(layer.Get(), ChangeEverything, nullptr, nullptr), kHostNoErr);
    EXPECT_EQ(g_calls, 0);
    EXPECT_TRUE(host.document == original);
}

// ---- samples and forms ----------------------------------------------------------------------
TEST(TestHostSamples, EverySixteenBitHostSampleSurvivesAPamFile)
{
    // Goes through the whole host range of 32,769 values, since one wrongly rounded value would
    // change a document just by saving and loading it.
    for (uint32_t h = 0; h <= 32768; ++h)
        ASSERT_EQ(HostFrom16(HostTo16(h)), h) << h;
    // The top of the range maps to 65535, not to twice 32768, while 16384 still maps to its
    // double.
    EXPECT_EQ(HostTo16(32768), 65535);
    EXPECT_EQ(HostTo16(16384), 32768);
    EXPECT_EQ(HostFrom16(65535), 32768);

    TempFolder folder("ov9host16");
    HostDocument d;
    d.mode = kHostModeGray16;
    d.width = 257;
    d.height = 128; // 32,896 samples: every value 0..32768 once, then 32768
    d.background = {0};
    d.backgroundLayer.width = d.width;
    d.backgroundLayer.height = d.height;
    d.backgroundLayer.planes.assign(1, std::vector<float>(size_t(d.width) * d.height));
    // Sample number and value agree up to 32768, so a failing value can be read from its position.
    // The last 32,896 - 32,769 = 127 samples repeat the top value.
    for (size_t i = 0; i < d.backgroundLayer.planes[0].size(); ++i)
        d.backgroundLayer.planes[0][i] = float(std::min<size_t>(i, 32768));
    d.selectedChannels = {1};
    d.target = 0;
    std::string error;
    ASSERT_TRUE(d.Save(folder / "out", error)) << error;
    PixelFile file;
    ASSERT_TRUE(ReadPixelFile(folder / "out/background.pam", file, error)) << error;
    EXPECT_EQ(file.maxval, 65535);
    // The file holds samples on its own scale: host value 1 is written as 2 and 32768 as 65535.
    EXPECT_EQ(file.samples[1], 2);
    EXPECT_EQ(file.samples[32768], 65535);
    HostDocument back;
    ASSERT_TRUE(back.Load(folder / "out/manifest.ini", error)) << error;
    EXPECT_TRUE(back.backgroundLayer.planes == d.backgroundLayer.planes);
    // Read from its file, the document holds its samples in 16-bit words.
    EXPECT_EQ(back.backgroundLayer.planes[0].SampleKind(), HostPlane::Words);
}

TEST(TestHostSamples, CmykIsStoredInvertedAndWrittenBackAsRead)
{
    struct Case
    {
        int mode;
        int maxval;
        std::vector<float> file, host;
    };
    // The ends swap: 0 in an 8-bit file is 255 in the host, and 10 becomes 255 - 10 = 245. In 16
    // bits file 0 is 32768 and 65535 is 0. The values 1 and 65533 lie close to the ends and must
    // still come back exactly.
    const Case cases[] = {
        {kHostModeCMYK, 255, {0, 255, 10, 200}, {255, 0, 245, 55}},
        {kHostModeCMYK64, 65535, {0, 65535, 1, 65533}, {32768, 0, 32767, 1}},
    };
    for (const Case& c : cases)
    {
        TempFolder folder("ov9hostcmyk");
        PixelFile file;
        file.width = 1;
        file.height = 1;
        file.depth = 4;
        file.maxval = c.maxval;
        file.tupleType = "CMYK";
        file.samples = c.file;
        std::string error;
        ASSERT_TRUE(WritePixelFile(folder / "bg.pam", file, error)) << error;
        WriteFile(folder / "doc.ini", "[document]\nmode = " + std::to_string(c.mode) +
                                          "\nwidth = 1\nheight = 1\n[background]\nfile = bg.pam\n");
        HostDocument d;
        ASSERT_TRUE(d.Load(folder / "doc.ini", error)) << error;
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_EQ(d.backgroundLayer.planes[size_t(k)][0], c.host[size_t(k)]) << c.mode << " plane " << k;
            EXPECT_EQ(d.backgroundLayer.planes[size_t(k)].SampleKind(),
                      c.maxval == 255 ? HostPlane::Bytes : HostPlane::Words);
        }
        ASSERT_TRUE(d.Save(folder / "out", error)) << error;
        PixelFile back;
        ASSERT_TRUE(ReadPixelFile(folder / "out/background.pam", back, error)) << error;
        // Compares the raw file samples, so a missing second inversion on saving is caught even if
        // loading would have hidden it.
        EXPECT_EQ(back.samples, c.file) << c.mode;
    }
}

TEST(TestHostSamples, FloatDocumentsKeepLayerTransparencyThroughTheirFiles)
{
    TempFolder folder("ov9host32");
    HostDocument d;
    d.mode = kHostModeRGB96;
    d.width = 2;
    d.height = 1;
    d.hasBackground = false;
    d.background = {0, 0, 0};
    HostLayer layer;
    layer.width = 2;
    layer.height = 1;
    // Three colour planes and then the coverage. Values above 1 and below 0 are included because a
    // float document must not clip them. Each is an exact binary fraction, so the comparison needs
    // no tolerance.
    layer.planes = {{0.25f, 1.5f}, {0, -0.5f}, {1, 0.125f}, {1, 0.375f}};
    d.layers.push_back(layer);
    d.target = 1;
    d.selectedChannels = {1, 2, 3};
    std::string error;
    ASSERT_TRUE(d.Save(folder / "out", error)) << error;
    HostDocument back;
    ASSERT_TRUE(back.Load(folder / "out/manifest.ini", error)) << error;
    EXPECT_TRUE(back == d);
    EXPECT_EQ(back.layers[0].planes[3], (std::vector<float>{1, 0.375f}));
    EXPECT_EQ(back.layers[0].planes[0].SampleKind(), HostPlane::Floats);
}

// A plane holds what it is given in the smallest of its sizes that holds it exactly: a value
// its size cannot hold (a fraction, a sample out of range, a negative zero) widens the plane
// first, so that every value reads back as it was written and the document's arithmetic is
// the one it had with float planes.
TEST(TestHostSamples, APlaneReadsBackEveryValueItWasGiven)
{
    struct Case
    {
        const char* name;
        HostPlane::Kind kind;
        float value;
        HostPlane::Kind after;
    };
    const Case cases[] = {
        {"the top byte", HostPlane::Bytes, 255, HostPlane::Bytes},
        {"past the top byte", HostPlane::Bytes, 256, HostPlane::Floats},
        {"a fraction", HostPlane::Bytes, 0.5f, HostPlane::Floats},
        {"a negative zero", HostPlane::Bytes, -0.0f, HostPlane::Floats},
        {"the top word", HostPlane::Words, 65535, HostPlane::Words},
        {"past the top word", HostPlane::Words, 65536, HostPlane::Floats},
        {"below zero", HostPlane::Words, -1, HostPlane::Floats},
        {"a float", HostPlane::Floats, 0.125f, HostPlane::Floats},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Three samples of 7; only the middle one is written, so the outer two show whether a
        // change of size kept its neighbours.
        HostPlane plane = HostPlane::Filled(c.kind, 3, 7);
        EXPECT_EQ(plane.SampleKind(), c.kind);
        plane[1] = c.value;
        // Reads go through a const reference, apart from the non-const access that did the write
        // and may widen the plane.
        const HostPlane& read = plane;
        EXPECT_EQ(plane.SampleKind(), c.after);
        EXPECT_EQ(read[1], c.value);
        // Negative zero compares equal to zero, so the check above cannot tell them apart; the
        // sign bit can. This is why a byte plane has to widen to floats for it.
        EXPECT_EQ(std::signbit(read[1]), std::signbit(c.value));
        EXPECT_EQ(read[0], 7.0f);
        EXPECT_EQ(read[2], 7.0f);
        // Planes are equal by their values, whatever their sizes.
        EXPECT_TRUE(plane == HostPlane(std::vector<float>{7, c.value, 7}));
        EXPECT_FALSE(plane == HostPlane(std::vector<float>{7, c.value, 8}));
    }
    // Widening and appending keep the values, and a filled plane takes the size its value needs.
    HostPlane bytes = HostPlane::Filled(HostPlane::Bytes, 2, 200);
    // The copy is widened and the byte plane stays as it was, to be compared with and appended
    // from.
    HostPlane words = bytes;
    words.Widen(HostPlane::Words);
    EXPECT_EQ(words.SampleKind(), HostPlane::Words);
    EXPECT_TRUE(words == bytes);
    // Takes one sample from position 1 of the byte plane, giving three of 200. The single 40000
    // added next still fits in a word.
    words.Append(bytes, 1, 1);
    words.Append(1, 40000);
    EXPECT_TRUE(words == HostPlane(std::vector<float>{200, 200, 200, 40000}));
    EXPECT_EQ(HostPlane::Filled(HostPlane::Bytes, 1, 1.5f).SampleKind(), HostPlane::Floats);
}

// The planes' blocks are zeros that nobody wrote; growing into room a plane already had must
// still give the value asked for, not what was there before, and copies of every size (a large
// one goes by several threads) and zero planes hold exactly their samples.
TEST(TestHostSamples, PlaneStorageNeverShowsSamplesItWasNotGiven)
{
    for (const HostPlane::Kind kind : {HostPlane::Bytes, HostPlane::Words, HostPlane::Floats})
    {
        SCOPED_TRACE(int(kind));
        HostPlane p = HostPlane::Filled(kind, 100, 9);
        // Shrinks to 10 samples, so places 10 to 99 still have the old 9s behind them. Growing to
        // 60 has to write 3 over them, and the 20 appended samples bring the size to 80.
        p.resize(10);
        p.resize(60, 3);
        p.Append(20, 4);
        ASSERT_EQ(p.size(), 80u);
        for (size_t i = 0; i < p.size(); ++i)
            ASSERT_EQ(p[i], i < 10 ? 9.0f : i < 60 ? 3.0f : 4.0f) << i;
        p.assign(5, 2);
        // Places 5 to 49 held 9s and 3s before the assign; they must now read 1.
        p.resize(50, 1);
        EXPECT_EQ(p[4], 2.0f);
        EXPECT_EQ(p[5], 1.0f);
        EXPECT_EQ(p[49], 1.0f);

        // 24 megabytes of bytes (more of the wider kinds): copied in parts, every sample lands.
        const size_t n = size_t(24) << 20;
        HostPlane big = HostPlane::Filled(kind, n, 0);
        // Marks one sample in 4093, enough to show a part that was not copied without writing all
        // 25,165,824. The last sample is set on its own so that a lost tail shows too.
        for (size_t i = 0; i < n; i += 4093)
            big[i] = float(i % 251);
        big[n - 1] = 250;
        const HostPlane copy = big;
        // Starts with another size and value, so the assignment has to replace existing storage,
        // while the copy above is built from nothing.
        HostPlane assigned = HostPlane::Filled(kind, 7, 5);
        assigned = big;
        for (const HostPlane* c : {&copy, static_cast<const HostPlane*>(&assigned)})
        {
            ASSERT_EQ(c->SampleKind(), kind);
            ASSERT_TRUE(*c == big);
        }

        HostPlane zeros;
        zeros.AssignZeros(kind, n);
        EXPECT_EQ(zeros.size(), n);
        EXPECT_EQ(zeros[0], 0.0f);
        EXPECT_EQ(zeros[n / 2], 0.0f);
        EXPECT_EQ(zeros[n - 1], 0.0f);
        // Samples 3, 4 and 5 of p are 2, 2 and 1, and they land on the last three places: the
        // largest copy that still fits there.
        EXPECT_TRUE(zeros.CopyFrom(n - 3, p, 3, 3));
        EXPECT_EQ(zeros[n - 3], 2.0f);
        EXPECT_EQ(zeros[n - 2], 2.0f);
        EXPECT_EQ(zeros[n - 1], 1.0f);
        EXPECT_FALSE(zeros.CopyFrom(n - 2, p, 0, 3)); // past the end: nothing copied
        EXPECT_EQ(zeros[n - 1], 1.0f);
        // The source is always of another kind than the destination. CopyFrom does not convert, so
        // it must refuse and leave the first sample at 0.
        EXPECT_FALSE(zeros.CopyFrom(
            0, HostPlane::Filled(kind == HostPlane::Floats ? HostPlane::Bytes : HostPlane::Floats, 2, 1), 0,
            2));
        EXPECT_EQ(zeros[0], 0.0f);
    }
}

// The merged image of a document whose planes hold bytes or words is, sample for sample, the one
// of the same document in float planes: layers partly outside the canvas, a coverage ramp, a
// hidden layer, each channel alone and all at once.
TEST(TestHostSamples, NarrowPlanesMergeAsFloatPlanesDo)
{
    for (const int mode : {kHostModeRGB, kHostModeRGB48})
    {
        SCOPED_TRACE(mode);
        HostDocument narrow;
        narrow.mode = mode;
        narrow.width = 9, narrow.height = 5;
        const float full = narrow.MaxSample();
        const HostPlane::Kind kind = HostPlane::KindOfDepth(narrow.Depth());
        // With coverage the samples climb from 0 to the full value over seven columns: 0, 42, 85,
        // 127, 170, 212, 255 in 8 bits. The layers are 7 wide, so each of their rows gets one
        // whole ramp.
        auto plane = [&](int w, int h, int seed, bool coverage)
        {
            HostPlane p = HostPlane::Filled(kind, size_t(w) * size_t(h), 0);
            for (int i = 0; i < w * h; ++i)
                p.Set(size_t(i), coverage ? std::floor(full * float(i % 7) / 6)
                                          : float((i * 37 + seed * 59) % int(full)));
            return p;
        };
        narrow.backgroundLayer.width = 9, narrow.backgroundLayer.height = 5;
        for (int c = 0; c < 3; ++c)
            narrow.backgroundLayer.planes.push_back(plane(9, 5, c, false));
        // The first layer covers columns -2 to 4 and is cut at the left; the second covers columns
        // 4 to 10 from row -1 and is cut at the right and the top. They overlap in column 4, rows
        // 1 and 2. The third is hidden and must not show in either merge.
        for (const auto& [x, y, visible] :
             {std::tuple{-2, 1, true}, std::tuple{4, -1, true}, std::tuple{0, 0, false}})
        {
            HostLayer l;
            l.x = x, l.y = y, l.width = 7, l.height = 4, l.visible = visible;
            for (int c = 0; c < 4; ++c)
                l.planes.push_back(plane(7, 4, c + x, c == 3));
            narrow.layers.push_back(l);
        }
        // The float document is made from the finished narrow one, so the two differ only in how
        // their planes are held.
        HostDocument wide = narrow;
        auto toFloats = [](HostPlane& p) { p = HostPlane(p.ToFloats()); };
        for (HostPlane& p : wide.backgroundLayer.planes)
            toFloats(p);
        for (HostLayer& l : wide.layers)
            for (HostPlane& p : l.planes)
                toFloats(p);
        // Confirms the setup first: if both documents held the same kind, the comparison below
        // would prove nothing.
        ASSERT_EQ(narrow.layers[0].planes[3].SampleKind(), kind);
        ASSERT_EQ(wide.layers[0].planes[3].SampleKind(), HostPlane::Floats);
        // The values 0 to 2 pick one colour channel; the negative ones are compared in the same
        // way.
        for (int only = -2; only < 3; ++only)
            for (int y = 0; y < 5; ++y)
            {
                std::vector<float> a[4], b[4], alphaA, alphaB;
                MergedRow(narrow, y, 0, 9, a, alphaA, only);
                MergedRow(wide, y, 0, 9, b, alphaB, only);
                for (int c = 0; c < 3; ++c)
                    EXPECT_EQ(a[c], b[c]) << "row " << y << " channel " << c << " alone " << only;
                EXPECT_EQ(alphaA, alphaB) << "row " << y;
            }
        float colour[3], alpha = 0;
        // The single-pixel merge must agree with the row merge. It takes x before y, while
        // MergedRow takes the row first; the row starts at column 0, so pixel (3, 2) is entry 3 of
        // row 2.
        MergedPixel(narrow, 3, 2, colour, &alpha);
        std::vector<float> row[4], coverage;
        MergedRow(wide, 2, 0, 9, row, coverage);
        EXPECT_EQ(colour[1], row[1][3]);
        EXPECT_EQ(alpha, coverage[3]);
    }
}

TEST(TestHostSamples, MalformedPixelFilesAreRefused)
{
    TempFolder folder("ov9hostbad");
    // The short PAM promises 2 × 2 = 4 bytes and has 3; the short float file needs 2 × 3 samples
    // of 4 bytes and has 4 bytes. The long sides multiply to 1.6e19 bytes, more than a signed
    // 64-bit number holds. A positive scale line marks big-endian floats.
    const std::pair<const char*, std::string> cases[] = {
        {"no header end", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\n"},
        {"short data", "P7\nWIDTH 2\nHEIGHT 2\nDEPTH 1\nMAXVAL 255\nTUPLTYPE GRAYSCALE\nENDHDR\nabc"},
        {"odd maxval", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 1023\nTUPLTYPE GRAYSCALE\nENDHDR\nab"},
        {"a side too long", "P7\nWIDTH 2000000000\nHEIGHT 2000000000\nDEPTH 4\nMAXVAL 255\nENDHDR\n"},
        {"big-endian floats", "Pf\n1 1\n1.0\nabcd"},
        {"short floats", "PF\n2 1\n-1.0\nabcd"},
        {"other format", "P5\n1 1\n255\na"},
    };
    for (const auto& [name, bytes] : cases)
    {
        WriteFile(folder / "bad", bytes);
        PixelFile file;
        std::string error;
        EXPECT_FALSE(ReadPixelFile(folder / "bad", file, error)) << name;
        // A refusal must also come with a message, as callers print it when a load fails.
        EXPECT_FALSE(error.empty()) << name;
    }
}

TEST(TestHostForms, TheBinaryFormRoundTripsAndRejectsEveryCutOrBloatedCopy)
{
    // The unit field has a second use: for an object it holds the class, which is how 'Rctn' is
    // passed below.
    auto value = [](HostType type, double number = 0, HostType unit = 0)
    {
        HostValue v;
        v.type = type;
        v.number = number;
        v.unit = unit;
        return v;
    };
    HostActionDescriptor inner;
    inner.Put(HostCode("Top "), value(kHostTypeUnitFloat, 4.5, kHostUnitPixels));
    HostActionDescriptor d;
    HostValue object = value(kHostTypeObject, 0, HostCode("Rctn"));
    object.object = std::make_shared<HostActionDescriptor>(inner);
    d.Put(HostCode("T   "), object);
    HostValue text = value(kHostTypeText);
    text.bytes = "Tessel Max";
    d.Put(HostCode("Oxrm"), text);
    HostValue list = value(kHostTypeList);
    // The list holds a reference, and the descriptor also holds an object and a text, so the cuts
    // below fall inside nested data of several kinds and not just between plain entries.
    list.list = std::make_shared<HostActionList>();
    HostValue reference = value(kHostTypeReference);
    reference.reference = std::make_shared<HostActionReference>();
    reference.reference->parts.push_back({HostReferencePart::Index, HostCode("Lyr "), 3, 0, 0});
    list.list->items.push_back(reference);
    d.Put(HostCode("null"), list);

    const std::vector<uint8_t> bytes = DescriptorToBytes(d);
    HostActionDescriptor back;
    ASSERT_TRUE(DescriptorFromBytes(bytes.data(), bytes.size(), back));
    EXPECT_EQ(DescriptorText(back), DescriptorText(d));
    // Tries each length from 0 up to one byte short. Only the complete form may be accepted, so a
    // reader that stops early and reports success would fail here.
    for (size_t n = 0; n < bytes.size(); ++n)
    {
        // Each cut copy goes into a block of exactly its size, so a read past it is caught.
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + long(n));
        EXPECT_FALSE(DescriptorFromBytes(cut.data(), cut.size(), back)) << n;
    }
    std::vector<uint8_t> bloated = bytes;
    // Three bytes of the count become 0xFF, so it claims far more entries than the remaining bytes
    // can hold. The reader has to refuse it and not go by the count.
    bloated[8] = 0xFF; // the entry count
    bloated[9] = 0xFF;
    bloated[10] = 0xFF;
    EXPECT_FALSE(DescriptorFromBytes(bloated.data(), bloated.size(), back));
}

TEST(TestHostForms, ParameterTextReadsAndWritesTheSameLines)
{
    // One line for each entry: key, type, then the value. Text runs to the end of the line and may
    // hold spaces, as "Tessel Max" does; units and enumerations take an extra code before the
    // value.
    const std::string text = "Oxdw UntF #Prc 150\nOxrm TEXT Tessel Max\nRtrn long -5\nFlag bool true\n"
                             "Rate doub 0.25\nKind enum Ordn Trgt\n";
    HostActionDescriptor d;
    std::string error;
    ASSERT_TRUE(ParseDescriptorText(text, d, error)) << error;
    EXPECT_EQ(DescriptorText(d), text);
    // In turn: a unit without its number, a number that is none, a key of three characters, a type
    // the text form does not take, and a truth value other than true or false.
    const char* bad[] = {"Oxdw UntF #Prc", "Oxdw long x", "Oxd long 1", "Oxdw VlLs {}", "Flag bool maybe"};
    for (const char* line : bad)
    {
        HostActionDescriptor ignored;
        EXPECT_FALSE(ParseDescriptorText(line, ignored, error)) << line;
    }
}

// ---- the program ----------------------------------------------------------------------------
int RunHost(const std::string& arguments)
{
    // The paths are quoted because they may hold spaces, and error output is joined to the normal
    // output so that a failing run shows its messages in place.
    const std::string command = std::string("\"") + OV9_HOST + "\" " + arguments + " 2>&1";
    const int status = std::system(command.c_str());
    // A program ended by a signal gives -1, so a crash can never pass for the expected exit status
    // 0 or 1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs the real program on a small document in a temporary folder and judges it by its exit status
// and the files it writes. No host object lives in the test process here.
class TestHostProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        WritePam(folder / "bg.pam", 3, 2, 3, "RGB",
                 {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18});
        WritePam(folder / "layer.pam", 1, 1, 4, "RGB_ALPHA", {40, 50, 60, 255});
        WriteFile(folder / "doc.ini",
                  "[document]\nmode = 3\nwidth = 3\nheight = 2\ntarget = 1\n"
                  "[background]\nfile = bg.pam\n[layer 1]\nfile = layer.pam\nname = One\n");
    }
    // Besides building the command line this writes params.txt, so it has to be called for each
    // run anew: the program writes its parameters back into the same file.
    std::string Arguments(const std::string& out, const std::string& params)
    {
        WriteFile(folder / "params.txt", params);
        return "--manifest \"" + (folder / "doc.ini") + "\" --plugins \"" + OV_PLUGINS_DIR +
               "\" --plugin \"Ornaxo Probe\" --params \"" + (folder / "params.txt") + "\" --play 2 --out \"" +
               (folder / out) + "\"";
    }
    TempFolder folder{"ov9hostrun"};
};

TEST_F(TestHostProgram, AFailingProcedureLeavesTheDocumentAsWithoutACall)
{
    // The files of a run without a call are the measure: a failed call must leave the same ones.
    // Comparing with the input would not do, since saving writes its own manifest and file names.
    ASSERT_EQ(
        RunHost("--no-call --manifest \"" + (folder / "doc.ini") + "\" --out \"" + (folder / "plain") + "\""),
        0);
    // 256 keeps no bit in an 8-bit exit status; the host must still fail.
    for (const char* answer : {"5", "256", "-128"})
    {
        SCOPED_TRACE(answer);
        ASSERT_EQ(RunHost(Arguments("failed", std::string("Rtrn long ") + answer + "\n")), 1);
        for (const char* file : {"manifest.ini", "background.pam", "layer-1.pam", "history.txt"})
            EXPECT_EQ(ReadFile(folder / ("failed/" + std::string(file))),
                      ReadFile(folder / ("plain/" + std::string(file))))
                << file;
        const std::string log = ReadFile(folder / "failed/log.txt");
        // The log carries the full result, so 256 can be told from success here even though an
        // exit status could not show it.
        EXPECT_NE(log.find(std::string("result ") + answer + "\n"), std::string::npos) << log;
        // Proves that the plug-in had already hidden a layer before it failed; the equal files
        // therefore come from undoing a change, not from a call that did nothing.
        EXPECT_NE(log.find("play Hd   options 2"), std::string::npos) << log;
    }
}

TEST_F(TestHostProgram, ASucceedingRunKeepsOneStepAndRecordsItsParameters)
{
    ASSERT_EQ(RunHost(Arguments("done", "Rtrn long 0\n") + " --repeat 2"), 0);
    EXPECT_EQ(ReadFile(folder / "done/history.txt"), "Ornaxo Probe\n"); // each call on a fresh copy
    const std::string manifest = ReadFile(folder / "done/manifest.ini");
    EXPECT_NE(manifest.find("resolution = 300\n"), std::string::npos) << manifest;
    EXPECT_NE(manifest.find("name = One\nvisible = no\n"), std::string::npos) << manifest;
    const std::string log = ReadFile(folder / "done/log.txt");
    size_t results = 0;
    // The search steps on by one character after a hit, not by the whole match, because the line
    // end of one result may also be the start of the next.
    for (size_t at = 0; (at = log.find("\nresult 0\n", at)) != std::string::npos; ++at)
        ++results;
    EXPECT_EQ(results, 2u) << log;
    EXPECT_NE(log.find("get [Prpr.NmbL Dcmn:Ordn.Trgt] -> 0"), std::string::npos) << log;
    EXPECT_NE(log.find("call Ornaxo Probe \"PS Photoshop\" \"Do It\" play 2\n"), std::string::npos) << log;
    // Only "Rtrn long 0" was passed in. The other line was added by the run, so the parameters the
    // plug-in recorded were written back to the file.
    EXPECT_EQ(ReadFile(folder / "params.txt"), "Oxdw UntF #Prc 150\nRtrn long 0\n");
}

// Rows cross to and from the filter process in a band area that both processes map, and the
// frames only name them. A child that names rows outside the area is killed, its play fails as
// any failed child's does and the document stays as it was; the next play gets a new child.
TEST(TestHostFilterProcess, RowsNamedOutsideTheBandAreaAreRefused)
{
    TestHost host;
    // The host starts its filter children from this program, so it must be set before the first
    // play.
    host.filterProgram = OV9_HOST;
    std::string error;
    ASSERT_TRUE(host.LoadPlugins(OV_PLUGINS_DIR, error)) << error;
    HostDocument& d = host.document;
    d.mode = kHostModeRGB;
    d.width = 5, d.height = 3;
    d.backgroundLayer.width = 5, d.backgroundLayer.height = 3;
    d.backgroundLayer.planes.assign(3, std::vector<float>(15, 10.0f));
    d.target = 0;
    const HostDocument before = d;

    // A write of the whole canvas in 200, the band by value beside its block.
    HostActionDescriptor request;
    HostValue command;
    command.type = kHostTypeEnumerated;
    // An enumerated value keeps its enumeration type in the unit field and the chosen member in
    // enumValue.
    command.unit = kProxyTypeCommand;
    command.enumValue = kProxyWriteImage;
    request.Put(kProxyKeyCommand, command);
    ProxyWriteBlock block;
    // Bottom and right are exclusive and lastPlane is inclusive: 3 rows × 5 columns × planes 0 to
    // 2. A row of interleaved samples takes 5 × 3 = 15 bytes.
    block.bottom = 3, block.right = 5, block.lastPlane = 2;
    block.source = 1;
    block.sourceRowBytes = 15;
    HostValue data;
    data.type = kHostTypeRawData;
    data.bytes.assign(reinterpret_cast<const char*>(&block), sizeof block);
    request.Put(kProxyWriteImage, data);
    // Three rows of 15 bytes make 45. The data value is used again, so the block must have been
    // put before its bytes are replaced.
    data.bytes.assign(45, char(200));
    request.Put(kProxyKeyBand, data);
    // Each play sends a new copy of the request. It is tracked because the host keeps a set of its
    // live objects, and it is untracked before the delete so that the set never holds a dead
    // pointer. A result may be null after a failure.
    auto play = [&]
    {
        HostActionDescriptor* sent = host.Track(new HostActionDescriptor(request));
        HostType event = 0;
        host.StringIDToTypeID(PROXY_EVENT_ID, &event);
        HostActionDescriptor* result = nullptr;
        const HostErr err = host.Play(&result, event, sent, kHostPlaySilent);
        host.Untrack(sent);
        delete sent;
        if (result)
        {
            host.Untrack(result);
            delete result;
        }
        return err;
    };
    for (FilterFault fault : {FilterFault::StrayWrite, FilterFault::StrayAnswer})
    {
        SCOPED_TRACE(int(fault));
        host.childFault = fault;
        EXPECT_EQ(play(), kHostErrFilterFailed);
        EXPECT_EQ(host.document, before);
        // No child is left after the fault. The next play must start a new one by itself, without
        // any call in between.
        EXPECT_EQ(host.Filter()->Child(), -1);
        // The fault applies to each child play until it is cleared, so without this line the good
        // play below would fail as well.
        host.childFault = FilterFault::None;
        ASSERT_EQ(play(), kHostNoErr);
        // The last sample of the last plane: row 2 × 5 + column 4 = 14. The whole band has
        // therefore arrived.
        EXPECT_EQ(host.document.backgroundLayer.planes[2][14], 200.0f);
        // Puts the old samples back, so the second fault is also judged against an unchanged
        // document.
        host.document = before;
    }
}

TEST(TestHostBundles, OnlyBundlesWithAManifestAreLoaded)
{
    TempFolder folder("ov9hostplugins");
    namespace fs = std::filesystem;
    // The binary lies in Contents/MacOS inside the bundle, so three steps up give the bundle
    // folder. It is linked and not copied, so the loader has to follow the link.
    const fs::path probe = fs::path(OV_PROBE_BINARY).parent_path().parent_path().parent_path();
    fs::create_directory_symlink(probe, folder.Root() / "Ornaxo Probe.plugin");
    // The main plug-in under "Plug-ins" has no manifest, nor has a stray bundle whose binary
    // would not even load.
    for (const char* bundle : {"Plug-ins/Main.plugin/Contents/MacOS", "Stray.plugin/Contents/MacOS"})
        fs::create_directories(folder.Root() / bundle);
    // An attempt to load this text as a library would fail and make LoadPlugins return false; its
    // success shows that the bundle was passed over.
    WriteFile(folder / "Stray.plugin/Contents/MacOS/Stray", "not a library");
    TestHost host;
    std::string error;
    ASSERT_TRUE(host.LoadPlugins(folder.Root().string(), error)) << error;
    ASSERT_EQ(host.plugins.size(), 1u);
    EXPECT_EQ(host.plugins[0]->displayName, "Ornaxo Probe");
    EXPECT_EQ(host.plugins[0]->role, "automation");
    EXPECT_NE(host.plugins[0]->automation, nullptr);
    // The role has to match as well: with only an automation plug-in loaded, asking for a filter
    // gives null.
    EXPECT_EQ(host.FindPlugin("filter", ""), nullptr);
}

// Lists the symbols the binary offers to the dynamic linker and compares them as a set, so a
// missing entry and an extra one both fail.
TEST(TestHostBundles, EachBundleExportsOnlyItsEntries)
{
    struct Case
    {
        const char* binary;
        std::set<std::string> entries;
    };
    const Case cases[] = {{OV_PROBE_BINARY, {"AutoPluginMain"}}};
    for (const Case& c : cases)
    {
        const std::string command = std::string("nm -D --defined-only \"") + c.binary + "\"";
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::set<std::string> exported;
        char line[1024];
        while (std::fgets(line, sizeof line, pipe))
        {
            // A line of nm has the address, the type and the name; lines without these three
            // fields are passed over.
            std::istringstream in(line);
            std::string address, type, name;
            if (in >> address >> type >> name) exported.insert(name);
        }
        // The closing status is that of nm itself, so a tool that is missing or fails is reported
        // with its command and not as a wrong list of symbols.
        ASSERT_EQ(pclose(pipe), 0) << command;
        EXPECT_EQ(exported, c.entries) << c.binary;
    }
}
} // namespace
