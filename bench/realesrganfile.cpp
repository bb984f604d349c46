// File to file through the in-process Real-ESRGAN runner, for timing beside the peer runner:
//   ov-realesrgan-file IN.ppm OUT.ppm MODEL_INDEX TILE
// Binary PPM (P6, 8-bit) in and out; the model archive is the one in the program's resources
// folder, as the product finds it. Exit code 0 on success.
#include "libs/gfxlib/renv/realesrgan.h"
#include "libs/gfxlib/renv/realesrganargs.h"

#include "zel/zelimage.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace
{

bool ReadPpm(const char* path, ZelImage*& image)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int w = 0, h = 0, maxval = 0;
    in >> magic >> w >> h >> maxval;
    if (!in || magic != "P6" || w <= 0 || h <= 0 || w > 65536 || h > 65536 || maxval != 255) return false;
    in.get();
    image = new ZelImage(w, h, PixelFormat(kPixelBgr24));
    for (int y = 0; y < h; y++)
        if (!in.read(reinterpret_cast<char*>(image->Row(y)), static_cast<std::streamsize>(w) * 3))
            return false;
    return true;
}

bool WritePpm(const char* path, const ZelImage& image)
{
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << image.width << " " << image.height << "\n255\n";
    for (uint32_t y = 0; y < image.height; y++)
        out.write(reinterpret_cast<const char*>(image.Row(y)), static_cast<std::streamsize>(image.width) * 3);
    return static_cast<bool>(out);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5)
    {
        std::fprintf(stderr, "usage: %s IN.ppm OUT.ppm MODEL_INDEX TILE\n", argv[0]);
        return 2;
    }
    ZelImage* src = nullptr;
    if (!ReadPpm(argv[1], src))
    {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        delete src;
        return 1;
    }
    const int scale = 4;
    const Strings args = BuildRealEsrganArguments(scale, std::atoi(argv[3]), std::atoi(argv[4]), 0);
    if (args.Count() == 0)
    {
        std::fprintf(stderr, "no models.dat in the resources folder\n");
        delete src;
        return 1;
    }
    ZelImage dst(static_cast<int>(src->width) * scale, static_cast<int>(src->height) * scale,
                 PixelFormat(kPixelBgr24));
    const bool ok = RunRealEsrganOnImages(args, src, &dst, nullptr, nullptr) && WritePpm(argv[2], dst);
    delete src;
    return ok ? 0 : 1;
}
