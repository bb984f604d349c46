/*
 * Builds shell command lines for the test host and the standalone program, runs them, and moves
 * test images between memory and disk. The two runners quote file names through Quoted, send all
 * output to a log in the folder and turn the status from std::system into an exit code. RunHost
 * must write params.txt before the host starts, because HostCommand passes only its path.
 * WritePicture and ReadPicture register the codecs before asking for one, then copy row by row to
 * or from a Picture, whose rows follow each other without padding.
 */
#include "host/tests/hostedrun.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <sys/wait.h>

#include "formats/codecregistry.h"
#include "formats/formatdecoder.h"
#include "formats/formatencoder.h"
#include "formats/imageinfo.h"
#include "formats/imagerow.h"
#include "formats/standardcodecs.h"
#include "libs/units/units.h"
#include "zel/wxzelfilesys.h"
#include "zel/zelfile.h"

namespace hostedrun
{
namespace
{
// The shell expands nothing between single quotes, and a quote inside has to close, escape and
// reopen them: it's becomes 'it'\''s'.
std::string Quoted(const std::string& s)
{
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

void EnsureCodecs()
{
    // A local static is initialised once, so every later call skips the registration.
    static const bool registered = []
    {
        RegisterFileFormatCodecs(nullptr);
        return true;
    }();
    (void)registered;
}
} // namespace

std::string ReadText(const fs::path& p)
{
    // A file that cannot be opened gives an empty string, the same as an empty file.
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteText(const fs::path& p, const std::string& text)
{
    // The temporary stream closes at the end of the statement, so the text is written out before
    // the caller starts a program that reads it.
    std::ofstream(p, std::ios::binary) << text;
}

std::string PercentLanczos(int percent)
{
    const std::string p = std::to_string(percent);
    return "Oxdw UntF #Prc " + p + "\nOxdh UntF #Prc " + p + "\nOxrm TEXT Lanczos\n";
}

std::string HostCommand(const fs::path& folder, const std::string& out, const std::string& plugins,
                        const std::string& extra)
{
    // extra goes in unquoted so that it can carry several options, such as "--repeat 2
    // --out-each".
    return std::string(OV9_HOST) + " --manifest " + Quoted((folder / "doc.ini").string()) + " --out " +
           Quoted((folder / out).string()) + " --plugins " + Quoted(plugins) + " --plugin 'Ornaxo Vell 9' --params " +
           Quoted((folder / "params.txt").string()) + " --play 2 " + extra;
}

int RunHost(const fs::path& folder, const std::string& params, const std::string& out, const std::string& plugins,
            const std::string& extra)
{
    WriteText(folder / "params.txt", params);
    const std::string command =
        "timeout -s KILL 300 " + HostCommand(folder, out, plugins, extra) + " > " + Quoted((folder / "host.log").string()) + " 2>&1";
    const int status = std::system(command.c_str());
    // The exit code is packed inside the wait status; an end by signal, or a shell that could not
    // be started, gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int RunVell(const fs::path& folder, const std::vector<std::string>& args)
{
    // Changing folder first lets the arguments and vell.log be plain file names; if cd fails, the
    // program is not run.
    std::string command = "cd " + Quoted(folder.string()) + " && " + Quoted(OV_VELL);
    for (const std::string& a : args)
        command += " " + Quoted(a);
    command += " > vell.log 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

uint32_t Picture::At(int x, int y, int c) const
{
    // Counts samples, not bytes: with width 10 and 3 channels, x 2, y 1, c 1 is (10 + 2) * 3 + 1 =
    // 37, which at 16 bits starts at byte 74.
    const size_t i = (size_t(y) * size_t(width) + size_t(x)) * size_t(Channels()) + size_t(c);
    if (BytesPerSample() == 1) return bytes[i];
    uint16_t v;
    // Copying bytes avoids reading a uint16_t through a pointer into a byte buffer; the sample is
    // in the machine's byte order.
    std::copy_n(&bytes[i * 2], 2, reinterpret_cast<uint8_t*>(&v));
    return v;
}

void Picture::Set(int x, int y, int c, uint32_t v)
{
    const size_t i = (size_t(y) * size_t(width) + size_t(x)) * size_t(Channels()) + size_t(c);
    if (BytesPerSample() == 1)
        bytes[i] = uint8_t(v);
    else
    {
        const uint16_t s = uint16_t(v);
        std::copy_n(reinterpret_cast<const uint8_t*>(&s), 2, &bytes[i * 2]);
    }
}

Picture MakePicture(int width, int height, const PixelFormat& format, double dpi)
{
    Picture p;
    p.width = width;
    p.height = height;
    p.format = format;
    p.dpi = dpi;
    p.bytes.assign(size_t(width) * size_t(height) * size_t(format.GetBytesPerPixel()), 0);
    return p;
}

bool WritePicture(const fs::path& path, const Picture& picture)
{
    EnsureCodecs();
    // The path must have an extension: substr(1) drops the dot and throws on an empty string.
    FormatEncoder* encoder = CreateEncoderForExtension(path.extension().string().substr(1).c_str());
    if (!encoder) return false;
    FileSys* files = wxZelFileSys::Create();
    ZelFile* file = files->Create(wxString::FromUTF8(path.string()));
    delete files;
    tc::ImageInfo info;
    info.Set(picture.width, picture.height, picture.format, picture.dpi, picture.dpi);
    // A file that could not be created makes ok false, which also skips the row loop.
    bool ok = file && encoder->Open(file, info, 1, 1);
    const size_t rowBytes = size_t(picture.width) * size_t(picture.format.GetBytesPerPixel());
    ImageRow row(picture.width, picture.format);
    for (int y = 0; ok && y < picture.height; ++y)
    {
        std::copy_n(&picture.bytes[size_t(y) * rowBytes], rowBytes, row.GetData());
        ok = encoder->WriteNextRow(row);
    }
    encoder->Close(true);
    DeleteFormat(&encoder);
    return ok;
}

bool ReadPicture(const fs::path& path, const PixelFormat& format, Picture& out)
{
    EnsureCodecs();
    FileSys* files = wxZelFileSys::Create();
    ZelFile* file = files->OpenRead(wxString::FromUTF8(path.string()));
    delete files;
    if (!file) return false;
    FormatDecoder* decoder = DetectDecoder(file);
    bool ok = decoder && decoder->Open();
    if (ok)
    {
        const tc::ImageInfo& info = *decoder->GetImageInfo();
        // Size and resolution come from the file, the pixel format from the caller. If a row fails
        // later, out keeps the rows read so far and zeros below them.
        out = MakePicture(info.width, info.height, format, info.GetXResolution(Units::kPixelsPerInch));
        const size_t rowBytes = size_t(info.width) * size_t(format.GetBytesPerPixel());
        ImageRow row(info.width, format);
        for (int y = 0; ok && y < info.height; ++y)
        {
            ok = decoder->ReadNextRow(row);
            if (ok) std::copy_n(row.GetData(), rowBytes, &out.bytes[size_t(y) * rowBytes]);
        }
    }
    // With a decoder, closing is left to CloseAndDeleteDecoder; the file is closed directly only
    // when no decoder was found.
    if (decoder)
        CloseAndDeleteDecoder(&decoder);
    else
        file->Close();
    return ok;
}

std::vector<std::string> DocumentFiles(const fs::path& folder)
{
    std::vector<std::string> names;
    // With an error code, a folder that cannot be opened gives an empty list instead of an
    // exception.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.is_regular_file() && entry.path().filename() != "log.txt")
            names.push_back(entry.path().filename().string());
    // Directory order is unspecified, so sorting is what lets the lists of two folders be
    // compared.
    std::sort(names.begin(), names.end());
    return names;
}
} // namespace hostedrun
