// The real models on a crop of a photograph beside the peer runner (the npm package's Linux
// binary, run as it is on the same GPU): the results must agree closely away from the edges.
#include <gtest/gtest.h>

#include "libs/gfxlib/renv/realesrgan.h"
#include "libs/gfxlib/renv/realesrganargs.h"

#include "libs/gfxlib/renv/ncnn/gpu.h"
#include "libs/gfxlib/renv/ncnn/net.h"
#include "testsupport/tempfolder.h"
#include "zel/zelimage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Shell(const std::string& command)
{
    return std::system(command.c_str()) == 0;
}

// PSNR over the pixels at least border pixels in from each edge; a pixel that skip marks is
// left out. Also counts the pixels used.
double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int w, int h, int border,
            const std::vector<bool>* skip = nullptr, double* fraction = nullptr)
{
    double sum = 0;
    size_t n = 0, all = 0;
    for (int y = border; y < h - border; y++)
        for (int x = border; x < w - border; x++)
        {
            const size_t px = static_cast<size_t>(y) * w + x;
            all++;
            if (skip && (*skip)[px]) continue;
            for (int c = 0; c < 3; c++)
            {
                const double d = static_cast<double>(a[px * 3 + c]) - b[px * 3 + c];
                sum += d * d;
            }
            n++;
        }
    if (fraction) *fraction = static_cast<double>(n) / static_cast<double>(all);
    const double mse = sum / static_cast<double>(3 * n);
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// The peer on lavapipe stores values below 0 without clamping them, so dark channels come out
// as 255 where the network's result is near 0: such pixels say nothing about agreement.
std::vector<bool> PeerWrapped(const std::vector<uint8_t>& ours, const std::vector<uint8_t>& peer)
{
    std::vector<bool> skip(ours.size() / 3, false);
    for (size_t px = 0; px < skip.size(); px++)
        for (int c = 0; c < 3; c++)
            if (peer[px * 3 + c] == 255 && ours[px * 3 + c] < 64) skip[px] = true;
    return skip;
}

// The network alone, fp32 on the processor, on the crop with a margin of 10 repeated edge
// pixels, scaled back to bytes as the post-processing does: what the runner must give apart
// from its fp16 storage.
std::vector<uint8_t> Reference(const std::vector<uint8_t>& src, const std::string& model)
{
    std::vector<uint8_t> param, weights, out;
    std::ifstream pin(std::string(OV_MODEL_CACHE) + "/" + model + ".param", std::ios::binary);
    param.assign(std::istreambuf_iterator<char>(pin), std::istreambuf_iterator<char>());
    std::ifstream win(std::string(OV_MODEL_CACHE) + "/" + model + ".bin", std::ios::binary);
    weights.assign(std::istreambuf_iterator<char>(win), std::istreambuf_iterator<char>());
    ncnn::Net net;
    if (net.load_param_mem(reinterpret_cast<const char*>(param.data()), param.size()) != 0 ||
        net.load_model(weights.data(), weights.size()) != 0)
        return out;
    const int p = 10, W = 128 + 2 * p;
    ncnn::Mat in(W, W, 3, 4u, 1);
    for (int q = 0; q < 3; q++)
        for (int y = 0; y < W; y++)
            for (int x = 0; x < W; x++)
            {
                const int sx = std::clamp(x - p, 0, 127), sy = std::clamp(y - p, 0, 127);
                in.channel(q)[y * W + x] = src[(static_cast<size_t>(sy) * 128 + sx) * 3 + q] / 255.f;
            }
    ncnn::Extractor ex = net.create_extractor();
    ncnn::Mat res;
    if (ex.input("data", in) != 0 || ex.extract("output", res) != 0) return out;
    out.resize(512u * 512 * 3);
    for (int y = 0; y < 512; y++)
        for (int x = 0; x < 512; x++)
            for (int q = 0; q < 3; q++)
            {
                const float v = res.channel(q)[(y + 4 * p) * res.w + x + 4 * p] * 255.f + 0.5f;
                out[(static_cast<size_t>(y) * 512 + x) * 3 + q] =
                    static_cast<uint8_t>(std::clamp(v, 0.f, 255.f));
            }
    return out;
}

struct PeerCase
{
    const char* name;
    int modelIndex;
    const char* peerModel;
    // The peer keeps its blobs in fp16 and computes in fp16 on lavapipe; through the 23 blocks
    // of x4plus that leaves it a level or two off the fp32 result over much of the image (our
    // result stays within a level of it, see the reference check), so the agreement with the
    // peer can reach only about 44.7 dB there.
    double peerPsnr;
};

class Peer : public testing::TestWithParam<PeerCase>
{
};

TEST_P(Peer, AgreesWithThePeerRunnerInTheInterior)
{
    const PeerCase& pc = GetParam();
    const std::string cache = OV_MODEL_CACHE;
    if (GetGpuTileSize() <= 0) GTEST_SKIP() << "no Vulkan device here";
    if (!std::filesystem::exists(cache + "/upscayl-bin") || !std::filesystem::exists(OV_PHOTO))
        GTEST_SKIP() << "scripts/setup puts the peer runner into " << cache;

    testsupport::TempFolder tmp("renvpeer");
    const std::string crop = tmp / "crop.png", peerOut = tmp / "peer.png", bin = tmp / "upscayl-bin";
    ASSERT_TRUE(Shell("convert '" + std::string(OV_PHOTO) + "' -crop 128x128+192+64 +repage -strip '" + crop +
                      "' && convert '" + crop + "' -depth 8 'rgb:" + tmp / "crop.rgb" + "'"));
    const std::vector<uint8_t> src = ReadAll(tmp / "crop.rgb");
    ASSERT_EQ(src.size(), 128u * 128 * 3);

    // The peer's answer for this crop and model is kept beside the package it comes from: the
    // pinned binary always gives the same bytes, and the release and sanitizer runs of the
    // suite then run it once instead of three times (a minute each on lavapipe for x4plus).
    const std::string peerCopy = cache + "/peer-" + pc.peerModel + "-astronaut-128x128+192+64.rgb";
    if (!std::filesystem::exists(peerCopy) || std::filesystem::file_size(peerCopy) != 512u * 512 * 3)
    {
        // The peer, a copy of the package's binary with its run bit set; it wants its models
        // in a folder named "models".
        std::filesystem::copy_file(cache + "/upscayl-bin", bin);
        std::filesystem::permissions(bin, std::filesystem::perms::owner_all);
        std::filesystem::create_directories(tmp.Root() / "models");
        for (const char* ext : {".param", ".bin"})
            std::filesystem::create_symlink(cache + "/" + pc.peerModel + ext,
                                            tmp.Root() / "models" / (std::string(pc.peerModel) + ext));
        ASSERT_TRUE(Shell("'" + bin + "' -i '" + crop + "' -o '" + peerOut + "' -s 4 -t 200 -m '" +
                          tmp / "models" + "' -n " + pc.peerModel + " > '" + tmp / "peer.log" +
                          "' 2>&1 && convert '" + peerOut + "' -depth 8 'rgb:" + tmp / "peer.rgb" + "'"))
            << "see " << tmp / "peer.log";
        // scripts/test runs the release and sanitizer suites side by side: each writes its own
        // part file, and whichever renames last leaves the same bytes.
        const std::string part = peerCopy + "." + std::to_string(getpid()) + ".part";
        std::filesystem::copy_file(tmp / "peer.rgb", part, std::filesystem::copy_options::overwrite_existing);
        std::filesystem::rename(part, peerCopy);
    }
    else
        std::filesystem::copy_file(peerCopy, tmp / "peer.rgb");
    const std::vector<uint8_t> peer = ReadAll(tmp / "peer.rgb");
    ASSERT_EQ(peer.size(), 512u * 512 * 3);

    ZelImage in(128, 128, PixelFormat(kPixelBgr24));
    for (int y = 0; y < 128; y++)
        std::memcpy(in.Row(y), src.data() + y * 128 * 3, 128 * 3);
    ZelImage out(512, 512, PixelFormat(kPixelBgr24));
    const Strings args = BuildRealEsrganArguments(4, pc.modelIndex, 200, 0);
    ASSERT_EQ(args.Count(), 10u);
    ASSERT_TRUE(RunRealEsrganOnImages(args, &in, &out, nullptr, nullptr));
    std::vector<uint8_t> ours(512u * 512 * 3);
    for (int y = 0; y < 512; y++)
        std::memcpy(ours.data() + y * 512 * 3, out.Row(y), 512 * 3);

    // Kept beside the peer's result for a look (OV_KEEP_TEST_FILES keeps the folder).
    std::ofstream(tmp / "ours.rgb", std::ios::binary)
        .write(reinterpret_cast<const char*>(ours.data()), static_cast<std::streamsize>(ours.size()));
    // Against the peer, in the interior (40 output pixels in from each edge) without the pixels
    // the peer wrapped; the plain figures are printed beside.
    const std::vector<bool> wrapped = PeerWrapped(ours, peer);
    double kept = 0;
    const double interior = Psnr(ours, peer, 512, 512, 40, &wrapped, &kept);
    const double whole = Psnr(ours, peer, 512, 512, 0, &wrapped);
    const double interiorAll = Psnr(ours, peer, 512, 512, 40), wholeAll = Psnr(ours, peer, 512, 512, 0);
    std::printf(
        "%s against the peer: interior %.2f dB, whole image %.2f dB (%.1f%% of the interior kept: the "
        "peer wrapped the rest); with every pixel: interior %.2f dB, whole %.2f dB\n",
        pc.name, interior, whole, 100.0 * kept, interiorAll, wholeAll);
    EXPECT_GE(interior, pc.peerPsnr);
    // The peer's wrapped pixels are few and dark; anything more is a fault of ours.
    EXPECT_GE(kept, 0.95);

    // Against the network alone in fp32, every pixel counts.
    const std::vector<uint8_t> ref = Reference(src, pc.peerModel);
    ASSERT_EQ(ref.size(), ours.size());
    const double refInterior = Psnr(ours, ref, 512, 512, 40), refWhole = Psnr(ours, ref, 512, 512, 0);
    std::printf("%s against the fp32 network: interior %.2f dB, whole image %.2f dB\n", pc.name, refInterior,
                refWhole);
    EXPECT_GE(refInterior, 45.0);
    EXPECT_GE(refWhole, 45.0);
}

INSTANTIATE_TEST_SUITE_P(Models, Peer,
                         testing::Values(PeerCase{"x4plus", 0, "realesrgan-x4plus", 44.0},
                                         PeerCase{"x4fast", 1, "realesrgan-x4fast", 45.0}),
                         [](const testing::TestParamInfo<PeerCase>& i) { return std::string(i.param.name); });

} // namespace
