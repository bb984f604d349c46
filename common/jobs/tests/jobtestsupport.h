// What the job tests share: the toolkit and the job services for the whole binary, small BMP
// sources written by the tests themselves, a temporary folder, and a test codec whose encoder
// fails (or calls back) at a chosen row.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <wx/string.h>

#include "testsupport/tempfolder.h"

class FilterDoc;
class ZelImage;

namespace jobtest
{

// Toolkit text as UTF-8, so that failed expectations print readably.
inline std::string S(const wxString& text)
{
    return std::string(text.utf8_str());
}

// The pixel value the test sources hold at (x, y), channel c.
uint8_t PatternValue(int x, int y, int c);
// An uncompressed 24-bit BMP of the pattern.
bool WriteBmp(const wxString& path, int width, int height);
// The decoded file, or null.
ZelImage* LoadImage(const wxString& path);
std::string ReadFileBytes(const wxString& path);
bool WriteFileBytes(const wxString& path, const std::string& bytes);

class TempFolder : public testsupport::TempFolder
{
public:
    TempFolder() : testsupport::TempFolder("ovjob") {}
};

// The "failk" test format: BMP rows, with the behaviour below for the next encoder opened.
struct FailingCodecControl
{
    int32_t failRow = -1;                   // WriteRow answers false at this row
    bool failClose = false;                 // finishing the file fails
    std::function<void(int32_t row)> onRow; // called before each row is written
    std::function<void()> onClose;          // called when the file is finished
};
FailingCodecControl& FailingCodec();

// Sets up a document as the command line would; answers the set-up code.
int32_t Configure(FilterDoc& doc, const wxString& commandLine);

} // namespace jobtest
