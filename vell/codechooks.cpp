#include "vell/codechooks.h"

#include <wx/app.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/thread.h>

#include "libs/i18n/translate.h"
#include "libs/wxapp/runfunc.h"

namespace
{
bool IsDroppedTiffNote(const wxString& text)
{
    static const wxString phrase = wxS("Failed to allocate");
    if (text.length() < phrase.length() || text.Left(phrase.length()).CmpNoCase(phrase) != 0) return false;
    return text.Contains(wxS("fetch tag value")) || text.Contains(wxS("ReadDirEntryArray"));
}

bool AskOnThisThread(void* user)
{
    const wxString& text = *static_cast<const wxString*>(user);
    const wxString question = wxString::Format(wxString(Translate(L"%s\nRetry?")), text);
    const wxString caption = wxTheApp ? wxTheApp->GetAppDisplayName() : wxString();
    return wxMessageBox(question, caption, wxYES_NO | wxICON_ERROR, nullptr) == wxYES;
}
} // namespace

void ImageCodecLogError(const char* text)
{
    if (!text) return;
    const wxString message = wxString::FromUTF8(text);
    if (IsDroppedTiffNote(message)) return;
    // A record logged on a worker waits in the toolkit's queue until the GUI thread passes it
    // on, so errors of threaded saves reach the user as well.
    wxLogger(wxLOG_Error, __FILE__, __LINE__, "ImageCodecLogError", wxLOG_COMPONENT).Log("%s", message);
}

bool AskRetryWrite(const char* text)
{
    wxString message = wxString::FromUTF8(text ? text : "");
    if (wxThread::IsMain()) return AskOnThisThread(&message);
    // A message box on a worker would run a second toolkit loop off the GUI thread.
    return RunOnGuiThread(&AskOnThisThread, &message, 1);
}

void IgnoreCodecWarning(const char*) {}
