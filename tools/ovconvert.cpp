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
#include <memory>
#include <vector>

#include <wx/filename.h>
#include <wx/init.h>

#include "formats/codecregistry.h"
#include "formats/outputfile.h"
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

    wxString formatKey = key ? wxString::FromUTF8(key) : wxFileName(wxString::FromUTF8(output)).GetExt();
    std::unique_ptr<FormatEncoder> encoder(CreateEncoderForExtension(WxStringToCString(formatKey)));
    if (!encoder)
    {
        std::fprintf(stderr, "error: no encoder for '%s'\n", WxStringToCString(formatKey));
        return 3;
    }
    // Rows stream from the decoder to the encoder, top first, into a temporary file: a source
    // that breaks off half way leaves an existing file under the output name as it was.
    OutputFile target(wxString::FromUTF8(output));
    ZelFile* out = target.Begin(false);
    if (!out)
    {
        std::fprintf(stderr, "error: %s\n", WxStringToCString(target.GetError()));
        return 3;
    }
    std::vector<uint8_t> pixels(size_t(info.GetRowBytes()));
    ImageRow row(info.width, info.GetPixelFormat(), pixels.data(), info.palette);
    // The first row is read before the encoder starts, so that a source which cannot deliver
    // any pixels (a header claiming more than its file holds) is reported as the source's fault.
    bool readFailed = info.height > 0 && !source.decoder->ReadNextRow(row);
    bool ok = !readFailed && encoder->Open(out, info, 1.0, 1.0);
    if (readFailed) std::fprintf(stderr, "error: %s: row 0 cannot be read\n", input);
    for (int y = 0; ok && y < info.height; ++y)
    {
        if (y > 0 && !source.decoder->ReadNextRow(row))
        {
            std::fprintf(stderr, "error: %s: row %d cannot be read\n", input, y);
            readFailed = true;
            ok = false;
            break;
        }
        ok = encoder->WriteNextRow(row);
    }
    if (readFailed && encoder->GetState() != FormatBase::kOpen)
    {
        // The encoder never took the file.
        out->Close();
        encoder.reset();
        target.Abort();
        return 2;
    }
    encoder->Close(ok);
    if (!ok && encoder->GetFile()) encoder->CloseFile();
    ok = ok && encoder->GetState() != FormatBase::kFailed && !target.WriteFailed();
    encoder.reset();
    if (!ok)
    {
        target.Abort();
        if (!readFailed) std::fprintf(stderr, "error: %s cannot be written\n", output);
        return readFailed ? 2 : 3;
    }
    if (!target.Commit())
    {
        std::fprintf(stderr, "error: %s\n", WxStringToCString(target.GetError()));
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
