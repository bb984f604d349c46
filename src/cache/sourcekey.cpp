/*
 * Supplies the times and sizes by which the caches recognise a changed source. Files are asked on
 * disk, while sources with a format name get one fixed time and so never look modified.
 */
#include "src/cache/sourcekey.h"

#include <chrono>
#include <filesystem>
#include <system_error>

namespace
{

const wxDateTime& ApplicationStartTime()
{
    // Set once, on the first call, so all later calls return the same value.
    static const wxDateTime start = []
    {
        wxDateTime now = wxDateTime::Now();
        now.SetMillisecond(0);
        return now;
    }();
    return start;
}

} // namespace

bool ReadFileStamp(const wxString& name, wxDateTime* modified, int64_t* size)
{
    // Reset first, so that every early return leaves the failure values behind.
    if (modified) *modified = wxDateTime();
    if (size) *size = -1;
    if (name.empty()) return false;
    std::error_code ec;
    const std::filesystem::path path(name.utf8_string());
    const auto time = std::filesystem::last_write_time(path, ec);
    if (ec) return false;
    const uintmax_t bytes = std::filesystem::file_size(path, ec);
    if (ec) return false;
    // The file clock may count from another epoch, so the time is converted before its
    // milliseconds are taken.
    const auto sys = std::chrono::file_clock::to_sys(time);
    const int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(sys.time_since_epoch()).count();
    if (modified) *modified = wxDateTime(wxLongLong(ms));
    if (size) *size = static_cast<int64_t>(bytes);
    return true;
}

wxDateTime ReadSourceModificationTime(const wxString& name, const wxString& formatName)
{
    if (name.empty()) return wxDateTime();
    if (!formatName.empty()) return ApplicationStartTime();
    wxDateTime time;
    ReadFileStamp(name, &time, nullptr);
    return time;
}
