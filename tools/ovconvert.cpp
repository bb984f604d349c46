// ov-convert: converts an image file between the formats the codec registry reads and writes,
// or prints what a file holds.
//
//   ov-convert [--format KEY] INPUT OUTPUT   convert; KEY defaults to OUTPUT's extension
//   ov-convert --info INPUT                  size, pixel format, resolution, attachments
//   ov-convert --list                        the registered codecs in registration order
//
// Exit codes: 0 done, 1 usage, 2 the input could not be read, 3 the output could not be written.
#include <cstdio>
#include <cstring>
#include <exception>
#include <vector>

#include <wx/filename.h>
#include <wx/init.h>

#include "formats/codecregistry.h"
#include "formats/standardcodecs.h"
#include "zel/wxzelfilesys.h"
#include "zel/zelfile.h"

namespace
{

void PrintError(const char* text)
{
    std::fprintf(stderr, "error: %s\n", text);
}

void PrintWarning(const char* text)
{
    std::fprintf(stderr, "warning: %s\n", text);
}

int Usage()
{
    std::fprintf(stderr, "usage: ov-convert [--format KEY] INPUT OUTPUT\n"
                         "       ov-convert --info INPUT\n"
                         "       ov-convert --list\n");
    return 1;
}

int ListCodecs()
{
    for (uint32_t i = 0; i < GetCodecCount(); ++i)
    {
        const FormatCodec& codec = *GetCodec(i);
        std::printf("%-10s %c%c%c %s\n", GetCodecExtensions(codec)[0].c_str(),
                    CodecCanRead(codec) ? 'r' : '-', CodecCanWrite(codec) ? 'w' : '-',
                    codec.IsInternal() ? 'i' : '-', codec.GetDescription().c_str());
    }
    return 0;
}

// An open decoder over a disk file; closes both when it goes.
struct Source
{
    ZelFile* file = nullptr;
    FormatDecoder* decoder = nullptr;
    ~Source()
    {
        CloseAndDeleteDecoder(&decoder);
        if (file) file->Close();
    }
};

bool OpenSource(FileSys& fs, const char* path, Source& source)
{
    source.file = fs.OpenRead(wxString::FromUTF8(path));
    if (!source.file)
    {
        std::fprintf(stderr, "error: cannot open %s\n", path);
        return false;
    }
    source.decoder = DetectDecoder(source.file);
    if (!source.decoder)
    {
        std::fprintf(stderr, "error: %s: Unrecognized file format\n", path);
        return false;
    }
    if (!source.decoder->Open())
    {
        DeleteFormat(&source.decoder);
        std::fprintf(stderr, "error: %s cannot be read\n", path);
        return false;
    }
    return true;
}

int PrintInfo(FileSys& fs, const char* path)
{
    Source source;
    if (!OpenSource(fs, path, source)) return 2;
    const tc::ImageInfo& info = *source.decoder->GetImageInfo();
    const PixelFormat& format = info.GetPixelFormat();
    std::printf("width %d\nheight %d\npixel type %d (%s)\nresolution %g x %g dpi\n", info.width, info.height,
                int(format.GetTypeCode()), format.GetDescription(true).c_str(), info.GetXDpi(),
                info.GetYDpi());
    if (info.palette) std::printf("palette %u entries\n", info.palette->count);
    if (info.iccProfile) std::printf("icc profile %u bytes\n", info.iccProfile->size);
    if (info.extraSampleType != 255) std::printf("extra samples %d\n", info.extraSampleType);
    return 0;
}

int Convert(FileSys& fs, const char* input, const char* output, const char* key)
{
    Source source;
    if (!OpenSource(fs, input, source)) return 2;
    const tc::ImageInfo info = *source.decoder->GetImageInfo();

    // Rows are read top first; bottom-up encoders need them the other way round, so the
    // whole image is held in the file's own format. The buffer grows with the rows actually
    // decoded: a header may claim a size its file cannot hold, and that must end as a failed
    // row, not as an attempt to reserve the claimed size up front.
    const uint64_t rowBytes = info.GetRowBytes();
    std::vector<uint8_t> pixels;
    ImageRow row(info.width, info.GetPixelFormat(), nullptr, info.palette);
    for (int y = 0; y < info.height; ++y)
    {
        try
        {
            pixels.resize(size_t(rowBytes * uint64_t(y + 1)));
        }
        catch (const std::exception&)
        {
            std::fprintf(stderr, "error: %s: not enough memory for row %d\n", input, y);
            return 2;
        }
        row.SetData(pixels.data() + rowBytes * uint64_t(y));
        if (!source.decoder->ReadNextRow(row))
        {
            std::fprintf(stderr, "error: %s: row %d cannot be read\n", input, y);
            return 2;
        }
    }

    wxString formatKey = key ? wxString::FromUTF8(key) : wxFileName(wxString::FromUTF8(output)).GetExt();
    FormatEncoder* encoder = CreateEncoderForExtension(WxStringToCString(formatKey));
    if (!encoder)
    {
        std::fprintf(stderr, "error: no encoder for '%s'\n", WxStringToCString(formatKey));
        return 3;
    }
    const wxString outName = wxString::FromUTF8(output);
    ZelFile* out = fs.Create(outName);
    if (!out)
    {
        std::fprintf(stderr, "error: cannot create %s\n", output);
        DeleteFormat(&encoder);
        return 3;
    }
    bool ok = encoder->Open(out, info, 1.0, 1.0);
    for (int i = 0; ok && i < info.height; ++i)
    {
        const int y = encoder->IsBottomUp() ? info.height - 1 - i : i;
        row.SetData(pixels.data() + rowBytes * uint64_t(y));
        ok = encoder->WriteNextRow(row);
    }
    encoder->Close(ok);
    if (!ok && encoder->GetFile()) encoder->CloseFile();
    DeleteFormat(&encoder);
    if (!ok)
    {
        fs.Remove(outName);
        std::fprintf(stderr, "error: %s cannot be written\n", output);
        return 3;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    wxInitializer toolkit;
    CodecErrorHook = &PrintError;
    CodecWarningHook = &PrintWarning;
    RegisterStandardCodecs();

    const char* key = nullptr;
    bool info = false, list = false, unknown = false;
    std::vector<const char*> paths;
    for (int i = 1; i < argc; ++i)
    {
        if (!std::strcmp(argv[i], "--format") && i + 1 < argc)
            key = argv[++i];
        else if (!std::strcmp(argv[i], "--info"))
            info = true;
        else if (!std::strcmp(argv[i], "--list"))
            list = true;
        else if (argv[i][0] == '-' && argv[i][1])
            unknown = true;
        else
            paths.push_back(argv[i]);
    }

    int result;
    FileSys* fs = wxZelFileSys::Create();
    if (unknown)
        result = Usage();
    else if (list && paths.empty())
        result = ListCodecs();
    else if (info && paths.size() == 1)
        result = PrintInfo(*fs, paths[0]);
    else if (!info && !list && paths.size() == 2)
        result = Convert(*fs, paths[0], paths[1], key);
    else
        result = Usage();
    delete fs;
    UnregisterAllCodecs();
    return result;
}
