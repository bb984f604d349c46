// Hosted runs end to end: the test host program loads the shims, the main plug-in and vantry
// (in its filter process) and plays a recorded run on a document it writes back; the layers it
// gets back are compared with what ornaxo-vell makes of the same images.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "host/hostdocmodel.h"
#include "host/tests/hostedrun.h"
#include "testsupport/tempfolder.h"
#include "testsupport/toolkitenvironment.h"
#include "tools/ov9-host/hostdocument.h"

namespace
{
using namespace hostedrun;

// The codecs that write and read the comparison files run inside the toolkit's base.
const ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new testsupport::ToolkitEnvironment);


// Host channel c (red, green, blue, then transparency) in the byte order of the pictures'
// formats, which hold blue first.
int PictureChannel(int c, int colours)
{
    return c < colours ? colours - 1 - c : c;
}

uint32_t Smooth(int x, int y, int c, int salt)
{
    // Gradients with a few edges, so the kernel has something to do everywhere.
    return uint32_t((x * (5 + c) + y * (9 - 2 * c) + salt * 31 + ((x / 4 + y / 3 + c) % 3) * 40) & 255);
}

// Writes a document plane set as the host's pixel file and as the picture ornaxo-vell reads.
struct Source
{
    std::string name;
    IntRect bounds;
    bool alpha = false; // a transparency plane
    int salt = 0;
};

void WriteSource(const fs::path& folder, const Source& s, int colours)
{
    const int channels = colours + (s.alpha ? 1 : 0);
    PixelFile file;
    file.width = s.bounds.width;
    file.height = s.bounds.height;
    file.depth = channels;
    file.maxval = 255;
    file.tupleType = colours == 1 ? "GRAYSCALE" : s.alpha ? "RGB_ALPHA" : "RGB";
    Picture picture = MakePicture(s.bounds.width, s.bounds.height,
                                  PixelFormat(colours == 1 ? kPixelGray8 : s.alpha ? kPixelArgb32 : kPixelRgb24), 300);
    for (int y = 0; y < s.bounds.height; ++y)
        for (int x = 0; x < s.bounds.width; ++x)
            for (int c = 0; c < channels; ++c)
            {
                // Transparency runs from clear at the left to opaque at the right.
                const uint32_t v = c == colours ? uint32_t(255 * x / std::max(1, s.bounds.width - 1))
                                                : Smooth(x, y, c, s.salt);
                file.samples.push_back(float(v));
                picture.Set(x, y, PictureChannel(c, colours), v);
            }
    std::string error;
    ASSERT_TRUE(WritePixelFile((folder / (s.name + ".pam")).string(), file, error)) << error;
    ASSERT_TRUE(WritePicture(folder / (s.name + ".png"), picture));
}

// ornaxo-vell's Lanczos enlargement of a source to the size of its scaled bounds.
Picture VellResult(const fs::path& folder, const Source& s, const IntRect& scaled, const PixelFormat& format)
{
    Picture out;
    const std::string result = s.name + "-vell.tif";
    EXPECT_EQ(RunVell(folder, {"-i", s.name + ".png", "-w", std::to_string(scaled.width), "-h",
                               std::to_string(scaled.height), "-m", "lanczos", "-o", result}),
              0)
        << ReadText(folder / "vell.log");
    EXPECT_TRUE(ReadPicture(folder / result, format, out)) << result;
    return out;
}

// Compares a layer of the written document with ornaxo-vell's result placed at the scaled
// bounds, transparent elsewhere, over the whole scaled canvas. Counts the differing samples
// and describes the first.
size_t CompareLayer(const HostDocument& d, const HostLayer& l, const Picture& expected, const IntRect& at,
                    std::string& first)
{
    const int colours = d.ColourChannels();
    size_t differ = 0;
    for (int y = 0; y < d.height; ++y)
        for (int x = 0; x < d.width; ++x)
        {
            const bool inLayer = x >= l.x && y >= l.y && x < l.x + l.width && y < l.y + l.height;
            const bool inResult = x >= at.x && y >= at.y && x < at.Right() && y < at.Bottom();
            for (int c = 0; c <= colours; ++c)
            {
                const float got = inLayer ? l.planes[size_t(c)][size_t(y - l.y) * l.width + (x - l.x)] : 0.0f;
                const float want = inResult ? float(expected.At(x - at.x, y - at.y, PictureChannel(c, colours))) : 0.0f;
                // Outside the result only the transparency counts.
                if (!inResult && c < colours) continue;
                if (got != want && differ++ == 0)
                    first = "at " + std::to_string(x) + "," + std::to_string(y) + " channel " + std::to_string(c) +
                            ": " + std::to_string(got) + " for " + std::to_string(want);
            }
        }
    return differ;
}

TEST(HostedRun, ARecordedRunEnlargesTheDocumentInOneHistoryStep)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "the hosted application needs a display";
    testsupport::TempFolder temp("hostedrun");
    const fs::path folder = temp.Root();
    WriteText(folder / "doc.ini", "[document]\nmode = 3\nwidth = 8\nheight = 6\nresolution = 300\nbackground = 120 40 200\n");
    ASSERT_EQ(RunHost(folder, "Oxdw UntF #Prc 150\nOxdh UntF #Prc 150\nOxrm TEXT Lanczos\n"), 0) << ReadText(folder / "host.log");

    HostDocument out;
    std::string error;
    ASSERT_TRUE(out.Load((folder / "out" / "manifest.ini").string(), error)) << error;
    EXPECT_EQ(out.width, 12);
    EXPECT_EQ(out.height, 9);
    EXPECT_EQ(ReadText(folder / "out" / "history.txt"), "Ornaxo Vell 9\n");
    // A plain background stays one colour through the enlargement: every band and row landed
    // where it belongs. (The colour itself may move by one level: Lanczos's default preset
    // sharpens, and the sharpening kernel's weights sum to 4112/4096, so a flat 200 becomes 201
    // in ornaxo-vell just the same.)
    const HostLayer& bg = out.backgroundLayer;
    ASSERT_EQ(bg.planes.size(), 3u);
    const float colour[3] = {120, 40, 200};
    for (size_t p = 0; p < 3; ++p)
    {
        ASSERT_EQ(bg.planes[p].size(), 12u * 9u);
        EXPECT_NEAR(bg.planes[p][0], colour[p], 1) << "plane " << p;
        for (float v : bg.planes[p]) ASSERT_EQ(v, bg.planes[p][0]) << "plane " << p;
    }
}
TEST(HostedRun, WithoutTheFilterPlugInTheDocumentIsLeftAsItWas)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "the hosted application needs a display";
    testsupport::TempFolder temp("hostedrun");
    const fs::path folder = temp.Root();
    // The shims and the main plug-in, without vantry.
    const fs::path plugins = folder / "plugins";
    fs::create_directories(plugins);
    for (const char* name : {"automation.plugin", "exporter.plugin", "Plug-ins"})
        fs::create_directory_symlink(fs::path(OV_PLUGINS_DIR) / name, plugins / name);
    WriteText(folder / "doc.ini", "[document]\nmode = 3\nwidth = 8\nheight = 6\nbackground = 120 40 200\n");
    const std::string params = "Oxdw UntF #Prc 150\nOxdh UntF #Prc 150\nOxrm TEXT Lanczos\n";
    ASSERT_EQ(RunHost(folder, params, "untouched", plugins.string(), "--no-call"), 0)
        << ReadText(folder / "host.log");
    EXPECT_EQ(RunHost(folder, params, "out", plugins.string()), 1) << ReadText(folder / "host.log");
    for (const char* file : {"manifest.ini", "background.pam"})
        EXPECT_EQ(ReadText(folder / "out" / file), ReadText(folder / "untouched" / file)) << file;
    EXPECT_EQ(ReadText(folder / "out" / "history.txt"), "");
}
TEST(HostedRun, EveryKindOfLayerEnlargesAsTheStandaloneProgramDoesAndReplaysTheSame)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "the hosted application needs a display";
    testsupport::TempFolder temp("hostedrun");
    const fs::path folder = temp.Root();
    const IntRect canvas(0, 0, 40, 30);
    const Source background{"background", canvas, false, 0};
    const Source pastTheEdge{"edge", IntRect(28, 4, 20, 12), true, 1}; // reaches x = 48
    const Source hidden{"hidden", IntRect(5, 13, 14, 11), true, 2};
    const Source text{"text", IntRect(9, 3, 12, 5), true, 3};
    const Source mask{"mask", canvas, false, 4};
    for (const Source* s : {&background, &pastTheEdge, &hidden, &text})
        WriteSource(folder, *s, 3);
    WriteSource(folder, mask, 1);
    // The opaque layer: its transparency plane made full.
    {
        PixelFile edge;
        std::string error;
        ASSERT_TRUE(ReadPixelFile((folder / "edge.pam").string(), edge, error)) << error;
        for (size_t i = 3; i < edge.samples.size(); i += 4)
            edge.samples[i] = 255;
        ASSERT_TRUE(WritePixelFile((folder / "edge.pam").string(), edge, error)) << error;
        Picture picture = MakePicture(20, 12, PixelFormat(kPixelArgb32), 300);
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 20; ++x)
                for (int c = 0; c < 4; ++c)
                    picture.Set(x, y, PictureChannel(c, 3), uint32_t(edge.samples[(size_t(y) * 20 + x) * 4 + c]));
        ASSERT_TRUE(WritePicture(folder / "edge.png", picture));
    }
    auto layerSection = [](int n, const Source& s, const char* extra)
    {
        return "\n[layer " + std::to_string(n) + "]\nname = " + s.name + "\nfile = " + s.name + ".pam\nx = " +
               std::to_string(s.bounds.x) + "\ny = " + std::to_string(s.bounds.y) + "\n" + extra;
    };
    WriteText(folder / "doc.ini",
              "[document]\nmode = 3\nwidth = 40\nheight = 30\nresolution = 300\ntarget = 1\n"
              "\n[background]\nfile = background.pam\n" +
                  layerSection(1, pastTheEdge, "") + layerSection(2, hidden, "visible = no\n") +
                  layerSection(3, text, "kind = text\n") +
                  "\n[channel 1]\nname = Mask\nfile = mask.pam\nvisible = yes\n"
                  "\n[guide 1]\nunit = #Pxl\nposition = 10\norientation = horizontal\n"
                  "\n[guide 2]\nunit = #Pxl\nposition = 17.5\norientation = vertical\n"
                  "\n[guide 3]\nunit = #Prc\nposition = 50\norientation = horizontal\n"
                  "\n[guide 4]\nunit = #Prc\nposition = 25\norientation = vertical\n");
    HostDocument original;
    std::string error;
    ASSERT_TRUE(original.Load((folder / "doc.ini").string(), error)) << error;

    // Two calls in one process, each on a fresh copy: the second replays what the first saved.
    ASSERT_EQ(RunHost(folder, PercentLanczos(150), "out", OV_PLUGINS_DIR, "--repeat 2 --out-each"), 0)
        << ReadText(folder / "host.log");
    HostDocument out;
    ASSERT_TRUE(out.Load((folder / "out" / "call-1" / "manifest.ini").string(), error)) << error;

    const IntRect scaledCanvas = ScaleHostRect(canvas, 1.5, 1.5);
    EXPECT_EQ(out.width, scaledCanvas.width);
    EXPECT_EQ(out.height, scaledCanvas.height);
    EXPECT_EQ(ReadText(folder / "out" / "call-1" / "history.txt"), "Ornaxo Vell 9\n");

    // The background, and the alpha channel, as ornaxo-vell enlarges them to the canvas.
    const Picture vellBackground = VellResult(folder, background, scaledCanvas, PixelFormat(kPixelRgb24));
    ASSERT_EQ(vellBackground.width, scaledCanvas.width);
    {
        HostLayer asLayer = out.backgroundLayer;
        asLayer.planes.emplace_back(size_t(out.width) * out.height, 255.0f); // opaque
        std::string first;
        Picture opaque = MakePicture(vellBackground.width, vellBackground.height, PixelFormat(kPixelArgb32), 300);
        for (int y = 0; y < opaque.height; ++y)
            for (int x = 0; x < opaque.width; ++x)
            {
                for (int c = 0; c < 3; ++c)
                    opaque.Set(x, y, c, vellBackground.At(x, y, c));
                opaque.Set(x, y, 3, 255);
            }
        EXPECT_EQ(CompareLayer(out, asLayer, opaque, scaledCanvas, first), 0u) << "background " << first;
        // The document's resolution is the one ornaxo-vell gives its result.
        EXPECT_DOUBLE_EQ(out.resolution, vellBackground.dpi);
    }
    {
        const Picture vellMask = VellResult(folder, mask, scaledCanvas, PixelFormat(kPixelGray8));
        ASSERT_EQ(out.channels.size(), 1u);
        ASSERT_EQ(out.channels[0].plane.size(), size_t(out.width) * out.height);
        size_t differ = 0;
        for (int y = 0; y < out.height; ++y)
            for (int x = 0; x < out.width; ++x)
                differ += out.channels[0].plane[size_t(y) * out.width + x] != float(vellMask.At(x, y, 0));
        EXPECT_EQ(differ, 0u) << "alpha channel";
    }
    // The pixel layers, the one past the right edge and the hidden one.
    ASSERT_EQ(out.layers.size(), 3u);
    for (const auto& [index, source] : {std::pair<int, const Source*>{0, &pastTheEdge}, {1, &hidden}})
    {
        const IntRect at = ScaleHostRect(source->bounds, 1.5, 1.5);
        const Picture vell = VellResult(folder, *source, at, PixelFormat(kPixelArgb32));
        std::string first;
        EXPECT_EQ(CompareLayer(out, out.layers[size_t(index)], vell, at, first), 0u) << source->name << " " << first;
    }
    // The host scales the text layer itself.
    {
        const HostLayer& l = out.layers[2];
        const IntRect at = ScaleHostRect(text.bounds, 1.5, 1.5);
        EXPECT_NEAR(l.x, at.x, 1);
        EXPECT_NEAR(l.y, at.y, 1);
        EXPECT_NEAR(l.x + l.width, at.Right(), 1);
        EXPECT_NEAR(l.y + l.height, at.Bottom(), 1);
        EXPECT_EQ(l.kind, HostLayer::Text);
    }
    // Pixel guides move with the pixels; percent guides already do.
    const std::vector<HostGuide> guides = {{kHostUnitPixels, 15, true},
                                           {kHostUnitPixels, 26.25, false},
                                           {kHostUnitPercent, 50, true},
                                           {kHostUnitPercent, 25, false}};
    EXPECT_EQ(out.guides, guides);
    // Visibility and the target as they were; every visible channel selected, the alpha
    // channel among them.
    for (size_t i = 0; i < out.layers.size(); ++i)
        EXPECT_EQ(out.layers[i].visible, original.layers[i].visible) << "layer " << i + 1;
    EXPECT_TRUE(out.backgroundLayer.visible);
    EXPECT_EQ(out.target, original.target);
    EXPECT_EQ(out.selectedChannels, (std::vector<int>{1, 2, 3, 4}));

    // The replay wrote the very same files.
    const fs::path first = folder / "out" / "call-1", second = folder / "out" / "call-2";
    ASSERT_EQ(DocumentFiles(second), DocumentFiles(first));
    for (const std::string& name : DocumentFiles(first))
        EXPECT_TRUE(ReadText(first / name) == ReadText(second / name)) << name;
    EXPECT_NE(ReadText(first / "params.txt").find("Oxms"), std::string::npos) << ReadText(first / "params.txt");
}
TEST(HostedRun, SixteenBitLayersEnlargeAsTheStandaloneProgramDoesThroughTheHostsMapping)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "the hosted application needs a display";
    testsupport::TempFolder temp("hostedrun");
    const fs::path folder = temp.Root();
    // Even host samples (0..32768) come through the reader as exactly twice themselves, so
    // ornaxo-vell gets the very samples the hosted job reads.
    struct Sixteen
    {
        std::string name;
        IntRect bounds;
        bool alpha;
    };
    const Sixteen background{"background", IntRect(0, 0, 16, 12), false}, layer{"layer", IntRect(4, 3, 9, 7), true};
    auto hostSample = [](int x, int y, int c, int salt)
    {
        if (c == 3) return uint32_t(x == 0 ? 0 : x == 1 ? 32768 : 2 * ((x * 2900 + y * 700) % 16384));
        return uint32_t(2 * ((x * (1500 + 300 * c) + y * (900 - 200 * c) + salt * 4000 + ((x / 3 + y / 2) % 3) * 3000) % 16385));
    };
    for (const auto& [s, salt] : {std::pair<const Sixteen*, int>{&background, 0}, {&layer, 1}})
    {
        const int channels = s->alpha ? 4 : 3;
        PixelFile file;
        file.width = s->bounds.width;
        file.height = s->bounds.height;
        file.depth = channels;
        file.maxval = 65535;
        file.tupleType = s->alpha ? "RGB_ALPHA" : "RGB";
        Picture picture = MakePicture(file.width, file.height, PixelFormat(s->alpha ? kPixelArgb64 : kPixelRgb48), 240);
        for (int y = 0; y < file.height; ++y)
            for (int x = 0; x < file.width; ++x)
                for (int c = 0; c < channels; ++c)
                {
                    const uint32_t h = hostSample(x, y, c, salt);
                    file.samples.push_back(float(HostTo16(h)));
                    picture.Set(x, y, PictureChannel(c, 3), HostTo16(h));
                }
        std::string error;
        ASSERT_TRUE(WritePixelFile((folder / (s->name + ".pam")).string(), file, error)) << error;
        ASSERT_TRUE(WritePicture(folder / (s->name + ".png"), picture));
    }
    WriteText(folder / "doc.ini", "[document]\nmode = 11\nwidth = 16\nheight = 12\nresolution = 240\n"
                                  "\n[background]\nfile = background.pam\n"
                                  "\n[layer 1]\nname = layer\nfile = layer.pam\nx = 4\ny = 3\n");
    HostDocument original;
    std::string error;
    ASSERT_TRUE(original.Load((folder / "doc.ini").string(), error)) << error;
    ASSERT_EQ(original.backgroundLayer.planes[0][1], float(hostSample(1, 0, 0, 0))) << "the fixture's samples are held";

    ASSERT_EQ(RunHost(folder, PercentLanczos(200)), 0) << ReadText(folder / "host.log");
    HostDocument out;
    ASSERT_TRUE(out.Load((folder / "out" / "manifest.ini").string(), error)) << error;
    const IntRect canvas = ScaleHostRect(background.bounds, 2, 2);
    ASSERT_EQ(out.width, canvas.width);
    ASSERT_EQ(out.height, canvas.height);
    EXPECT_EQ(ReadText(folder / "out" / "history.txt"), "Ornaxo Vell 9\n");
    for (const Sixteen* s : {&background, &layer})
    {
        const IntRect at = ScaleHostRect(s->bounds, 2, 2);
        Picture vell;
        const std::string result = s->name + "-vell.tif";
        ASSERT_EQ(RunVell(folder, {"-i", s->name + ".png", "-w", std::to_string(at.width), "-h",
                                   std::to_string(at.height), "-m", "lanczos", "-o", result}),
                  0)
            << ReadText(folder / "vell.log");
        ASSERT_TRUE(ReadPicture(folder / result, PixelFormat(s->alpha ? kPixelArgb64 : kPixelRgb48), vell));
        // ornaxo-vell's samples as the host writes them.
        Picture expected = MakePicture(vell.width, vell.height, PixelFormat(kPixelArgb64), vell.dpi);
        for (int y = 0; y < vell.height; ++y)
            for (int x = 0; x < vell.width; ++x)
                for (int c = 0; c < 4; ++c)
                    expected.Set(x, y, PictureChannel(c, 3),
                                 c < 3 || s->alpha ? HostFrom16(vell.At(x, y, PictureChannel(c, 3))) : 32768u);
        HostLayer l = s->alpha ? out.layers[0] : out.backgroundLayer;
        if (!s->alpha) l.planes.emplace_back(size_t(out.width) * out.height, 32768.0f);
        std::string first;
        EXPECT_EQ(CompareLayer(out, l, expected, at, first), 0u) << s->name << " " << first;
    }
    EXPECT_DOUBLE_EQ(out.resolution, 240.0);
}
} // namespace
