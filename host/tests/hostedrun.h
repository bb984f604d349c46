// What the end-to-end tests of hosted runs share: running the test host program on a document
// folder, the standalone program on image files, and reading and writing those files.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/ov9-host/hostdocument.h"
#include "zel/pixelformat.h"

namespace hostedrun
{
namespace fs = std::filesystem;

std::string ReadText(const fs::path& p);
void WriteText(const fs::path& p, const std::string& text);

// The recorded parameters of a silent run at a percentage of both sides, Lanczos.
std::string PercentLanczos(int percent);

// The test host's command line for the folder's doc.ini and params.txt, writing into out
// (output in folder/host.log); extra goes on the command line as given.
std::string HostCommand(const fs::path& folder, const std::string& out, const std::string& plugins,
                        const std::string& extra);
// Runs the host to its end (killed after five minutes, so a dialog nobody closes cannot hang
// the suite); the program's exit status.
int RunHost(const fs::path& folder, const std::string& params, const std::string& out = "out",
            const std::string& plugins = OV_PLUGINS_DIR, const std::string& extra = "");

// Runs ornaxo-vell with the arguments in the folder; its exit status (its output in
// folder/vell.log).
int RunVell(const fs::path& folder, const std::vector<std::string>& args);

// An image of interleaved samples (8 or 16 bits) in a pixel format, with its resolution.
struct Picture
{
    int width = 0, height = 0;
    PixelFormat format;
    double dpi = 72;
    std::vector<uint8_t> bytes;

    int Channels() const { return format.GetChannelCount(); }
    int BytesPerSample() const { return format.GetBitsPerChannel() / 8; }
    uint32_t At(int x, int y, int c) const;
    void Set(int x, int y, int c, uint32_t v);
};
Picture MakePicture(int width, int height, const PixelFormat& format, double dpi);
// Written and read through the system's own codecs (registered once by the first call).
bool WritePicture(const fs::path& path, const Picture& picture);
bool ReadPicture(const fs::path& path, const PixelFormat& format, Picture& out);

// The file names of a written document folder whose contents two outputs must share.
std::vector<std::string> DocumentFiles(const fs::path& folder);
} // namespace hostedrun
