/*
 * Drives an encoder from Open through its rows to Close. Open copies the image information and
 * settles on a pixel format the encoder accepts, WriteNextRow converts each row that differs from
 * it, and Close ends the file. A failed row sets kFailed and closes the file at once, so later
 * rows are refused.
 */
#include "formats/formatencoder.h"

#include "formats/codecregistry.h"

void FormatEncoder::EndWrite(bool) {}

bool FormatEncoder::Open(ZelFile* f, const tc::ImageInfo& info, double sx, double sy)
{
    file = f;
    scaleX = sx;
    scaleY = sy;
    delete imageInfo;
    imageInfo = nullptr;
    if (!SupportsLargeImages() && (info.width > kMaxSmallImageSide || info.height > kMaxSmallImageSide))
    {
        Report(kCodecError, "Image is too large for image format");
        CloseFile();
        return false;
    }
    imageInfo = new tc::ImageInfo(info);
    rowCounter = 0;
    // Has to precede BeginWrite, which then sees the format the rows will arrive in.
    SelectPixelFormat();
    bool result = BeginWrite();
    state = kOpen;
    return result;
}

bool FormatEncoder::WriteNextRow(const ImageRow& row)
{
    if (state != kOpen || !imageInfo) return false;
    if (rowCounter >= uint32_t(imageInfo->height > 0 ? imageInfo->height : 0)) return false;
    bool ok;
    if (row.GetPixelFormat() != imageInfo->GetPixelFormat())
    {
        ImageRow copy(row, imageInfo->GetPixelFormat());
        // A row that could not be converted fails the write like a failed WriteRow.
        ok = copy.GetData() && copy.GetPixelFormat() == imageInfo->GetPixelFormat() && WriteRow(copy);
    }
    else
        ok = WriteRow(row);
    ++rowCounter;
    if (ok) return true;
    // Set before Close, so that CloseFormat is skipped and imageInfo stays until the destructor or
    // the next Open.
    state = kFailed;
    Close(true);
    return false;
}

void FormatEncoder::Close(bool finish)
{
    EndWrite(finish);
    FlushCodecMessages();
    if (state == kClosed) return;
    if (state != kFailed)
    {
        state = kClosed;
        CloseFormat(finish);
    }
    if (finish) CloseFile();
    if (state != kFailed)
    {
        delete imageInfo;
        imageInfo = nullptr;
    }
}

bool FormatEncoder::HasCompatibleIccProfile() const
{
    if (!imageInfo || !imageInfo->iccProfile || !imageInfo->iccProfile->data) return false;
    return imageInfo->IsIccProfileCompatible(imageInfo->iccProfile->data, imageInfo->iccProfile->size);
}

bool FormatEncoder::IsLastRow() const
{
    // WriteNextRow counts a row after writing it, so during WriteRow this is true at counter 9 of
    // 10 rows; a height of 0 never matches.
    return imageInfo && int64_t(rowCounter) == int64_t(imageInfo->height) - 1;
}

PixelFormat FormatEncoder::ChoosePixelFormat(const PixelFormat& wanted)
{
    return FindBestPixelFormat(GetFormats(), GetFormatCount(), wanted);
}

void FormatEncoder::SelectPixelFormat()
{
    if (!imageInfo) return;
    const PixelFormat best = ChoosePixelFormat(imageInfo->GetPixelFormat());
    // Keeping an equal format keeps the palette that came with the information.
    if (best != imageInfo->GetPixelFormat()) imageInfo->SetPixelFormat(best);
}
