// Source files for the source-image tests, written byte by byte, and the shared set-up: the
// toolkit, the codecs and a recorder of the error messages sent to the toolkit log.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <wx/log.h>
#include <wx/string.h>

// 0x00RRGGBB of pixel (x, y).
using PixelFn = std::function<uint32_t(int x, int y)>;

// A distinct colour for every pixel of images up to 4096 pixels a side.
uint32_t PatternPixel(int x, int y);

// 24-bit bottom-up BMP.
bool WriteBmp24(const std::string& path, int width, int height, const PixelFn& pixel);
// 8-bit paletted BMP: index (x, y) into a palette of 0x00RRGGBB entries.
bool WriteBmp8(const std::string& path, int width, int height, const std::vector<uint32_t>& palette,
               const std::function<uint8_t(int x, int y)>& index);
// 32-bit top-down TGA with 8 alpha bits; pixel gives 0xAARRGGBB.
bool WriteTga32(const std::string& path, int width, int height, const PixelFn& pixel);

// A fresh path in the test's temporary folder.
std::string TempPath(const std::string& name);
// Moves the file's modification time by the seconds given.
void ShiftFileTime(const std::string& path, int seconds);

// Error messages logged while it lives.
class LogRecorder : public wxLog
{
public:
    LogRecorder();
    ~LogRecorder() override;
    std::vector<wxString> messages;
    bool Contains(const wxString& part) const;

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) override;

private:
    wxLog* previous = nullptr;
};
