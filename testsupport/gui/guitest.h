// What the GUI test binaries share: the toolkit running for real on a virtual display, events
// pumped until something has happened, modal dialogs answered from inside their loop, real
// pointer and key input through the X server, the interface language switched between English
// and German, a configuration folder of each test's own, screenshots, and the German check of a
// window (every text shown is translated and no label is cut off).
#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include <wx/gdicmn.h>
#include <wx/modalhook.h>
#include <wx/string.h>

class wxWindow;
class wxDialog;

namespace testsupport::gui
{

enum class Language
{
    English,
    German,
};

// "English" or "German", as the screenshots are named.
const char* LanguageName(Language language);
void UseLanguage(Language language);
Language CurrentTestLanguage();

// Switches the language for a scope and back to English when it ends.
class LanguageScope
{
public:
    explicit LanguageScope(Language language);
    ~LanguageScope();
    LanguageScope(const LanguageScope&) = delete;
    LanguageScope& operator=(const LanguageScope&) = delete;
};

// Processes events until the condition holds; false when it still does not after a generous
// limit (the limit only keeps a broken test from hanging; no test relies on its length).
bool PumpUntil(const std::function<bool()>& done, int limitMs = 5000);
// Processes whatever is pending now, including events posted while doing so.
void FlushEvents();

// The folder the running test's configuration lives in ($XDG_CONFIG_HOME).
std::string ConfigFolder();

// Real input: the X server gets the pointer moves, clicks and keys, as from a user.
// The pointer is moved onto a window first, so that it takes the keys (no window manager
// decides focus on the virtual display).
void MovePointerTo(wxWindow* window);
// Moves the pointer to a point of a window's client area and waits until the application has
// handled the motion; pressing and releasing the left button wait for their events likewise.
void MovePointerTo(wxWindow* window, const wxPoint& client);
void PressLeft();
void ReleaseLeft();
// Clicks the middle of a window and waits until the server has delivered the click.
void Click(wxWindow* window);
// Gives the window the focus and waits until it has it.
bool FocusWindow(wxWindow* window);
// One key with modifiers (wxMOD_SHIFT, wxMOD_CONTROL, wxMOD_ALT); pumps until delivered.
void PressKey(int keyCode, int modifiers = 0);
// Types printable text character by character.
void TypeText(const wxString& text);

// Shows a top-level window at a known place and waits until it is on the screen.
void ShowAndWait(wxWindow* topLevel);

// Runs an action inside the modal loop of every dialog shown while it exists (the action may
// pump, click and type; it must end the dialog). Counts the dialogs it saw.
class ModalAnswerer : public wxModalDialogHook
{
public:
    explicit ModalAnswerer(std::function<void(wxDialog*)> action);
    ~ModalAnswerer() override;
    int Count() const { return count; }

protected:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog* dialog) override;

private:
    std::function<void(wxDialog*)> action;
    int count = 0;
};

// Saves the window as it is on the screen as
// <build>/screenshots/<binary>/<test>-<language>.png; returns the path, empty on failure.
wxString SaveScreenshot(wxWindow* window);
// The same for a rectangle of the screen: for windows the toolkit does not size itself
// (native message boxes). A second picture in the same test gets a suffix ("-2", ...).
wxString SaveScreenshotOfRect(const wxRect& screenRect);

// One text a window shows: what shows it (class and name) and the text.
struct ShownText
{
    wxString where;
    wxString text;
};
// Labels, choice and list items, tool tips, titles and notebook page names, in window order.
std::vector<ShownText> CollectShownTexts(wxWindow* window);

// The German check: builds the window once in English and once in German, saves a screenshot
// of each, and expects every German text to differ from the English one (texts in the
// untranslated set, empty texts and numbers excepted) and no label to be narrower than its
// best size. The builder makes a shown top-level window; the check destroys it.
void CheckGermanWindow(const std::function<wxWindow*()>& build, const std::set<wxString>& untranslated = {});
// Labels (static texts, buttons, check boxes, radio buttons) narrower than their best size.
std::vector<wxString> NarrowLabels(wxWindow* window);

} // namespace testsupport::gui
