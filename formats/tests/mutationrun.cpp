/*
 * Builds damaged variants of a file and drives them through detection, opening, row reading and
 * the whole-image loader. Run counts a file in files and then in exactly one of undetected,
 * refused or opened, calling the matching check if one is installed. The first two outcomes end
 * the run there, so the loader sees opened files only.
 */
#include "mutationrun.h"

#include <gtest/gtest.h>

#include "zel/zelfile.h"
#include "zel/zelimage.h"

void AddPrefixes(std::vector<Bytes>& out, const Bytes& base, const std::function<size_t(size_t)>& step)
{
    // step must return at least 1, or the loop never ends. With 10 bytes and a constant step of 4
    // the lengths are 0, 4 and 8.
    for (size_t n = 0; n < base.size(); n += step(n))
        out.emplace_back(base.begin(), base.begin() + long(n));
}

void AddByteSubstitutions(std::vector<Bytes>& out, const Bytes& base, size_t count,
                          const std::function<std::vector<uint8_t>(uint8_t)>& values)
{
    for (size_t i = 0; i < count; ++i)
        for (uint8_t v : values(base[i]))
        {
            Bytes m = base;
            m[i] = v;
            out.push_back(m);
        }
}

void MutationRun::Run(const Bytes& bytes)
{
    ++files;
    MessageRecorder messages;
    ZelFile* file = OpenMemory(bytes);
    FormatDecoder* decoder = DetectDecoder(file);
    if (!decoder)
    {
        ++undetected;
        if (whenUndetected) whenUndetected(messages);
        file->Close();
        return;
    }
    if (!decoder->Open())
    {
        ++refused;
        if (whenRefused) whenRefused(messages, bytes);
        DeleteFormat(&decoder);
        file->Close();
        return;
    }
    ++opened;
    const tc::ImageInfo& info = *decoder->GetImageInfo();
    // Alternate between the native format and a converted one.
    PixelFormat format = (files & 1) ? info.GetPixelFormat() : PixelFormat(22);
    ImageRow row(info.width, format, nullptr, info.palette);
    ASSERT_NE(row.GetData(), nullptr);
    for (int y = 0; y < info.height && y < maxRows; ++y)
        if (!decoder->ReadNextRow(row))
        {
            if (whenRowFails) whenRowFails(messages);
            break;
        }
    if (!messages.warnings.empty()) ++warned;
    CloseAndDeleteDecoder(&decoder);
    // The decoder has been reading this same file object, so it is closed and the position rewound
    // before the loader starts.
    file->Seek(0, 0);
    delete LoadImageFromFile(file, PixelFormat(0));
    file->Close();
}
