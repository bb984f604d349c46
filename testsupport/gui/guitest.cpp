/*
 * Sends real pointer and key input to windows and waits for its effect by pumping events. The
 * input helpers share one application-wide event filter: they note a counter or position, send the
 * input, then pump until the filter has seen the matching event. The window checks walk the tree
 * of children for texts and narrow labels, and screenshots read the pixels back from the X server.
 * The current language is shared state too: it selects the translation and becomes part of each
 * screenshot's name.
 */
#include "testsupport/gui/guitest.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/bookctrl.h>
#include <wx/control.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/collheaderctrl.h>
#include <wx/ctrlsub.h>
#include <wx/dialog.h>
#include <wx/eventfilter.h>
#include <wx/evtloop.h>
#include <wx/radiobox.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/statbox.h>
#include <wx/stopwatch.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>
#include <wx/toplevel.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "libs/i18n/translate.h"
#include "testsupport/gui/guitestinternal.h"

namespace testsupport::gui
{

namespace
{

// Changed only by UseLanguage, so that it stays in step with the application's own setting.
Language currentLanguage = Language::English;

// Sees every event the application processes, so that the helpers know when the X server's
// input has arrived and when a window has been painted.
class DeliveryWatch : public wxEventFilter
{
public:
    int FilterEvent(wxEvent& event) override
    {
        const wxEventType type = event.GetEventType();
        // Counted under the upper-case code, as PressKey looks it up: 'a' and 'A' both land in
        // entry 65.
        if (type == wxEVT_KEY_UP)
            ++keyUps[std::toupper(static_cast<wxKeyEvent&>(event).GetKeyCode())];
        else if (type == wxEVT_LEFT_UP)
            ++leftUps;
        else if (type == wxEVT_LEFT_DOWN)
            ++leftDowns;
        else if (type == wxEVT_MOTION)
        {
            wxWindow* w = dynamic_cast<wxWindow*>(event.GetEventObject());
            // A mouse event's position is relative to the window that got it; screen coordinates
            // make it comparable with the pointer's target.
            if (w) lastMotion = w->ClientToScreen(static_cast<wxMouseEvent&>(event).GetPosition());
            ++motions;
        }
        else if (type == wxEVT_PAINT)
        {
            wxWindow* w = dynamic_cast<wxWindow*>(event.GetEventObject());
            // A paint of any child counts for its top-level window, which is what ShowAndWait and
            // ModalAnswerer ask about.
            if (w) painted.insert(wxGetTopLevelParent(w));
        }
        else if (type == wxEVT_DESTROY)
        {
            // A new window may get the address of a destroyed one.
            wxWindow* w = dynamic_cast<wxWindow*>(event.GetEventObject());
            if (w) painted.erase(w);
        }
        // Event_Skip lets normal processing go on, so watching does not change what the
        // application does.
        return Event_Skip;
    }
    std::map<int, int> keyUps;
    int leftUps = 0;
    int leftDowns = 0;
    int motions = 0;
    wxPoint lastMotion{-1, -1};
    std::set<wxWindow*> painted;
};

DeliveryWatch& Watch()
{
    // The initialiser runs once, so the filter is added once however often this is called. Events
    // before the first call are not counted, which is why helpers call Watch before they cause
    // anything. The object is never deleted and stays registered until the process ends.
    static DeliveryWatch* watch = []
    {
        auto* w = new DeliveryWatch;
        wxEvtHandler::AddFilter(w);
        return w;
    }();
    return *watch;
}

wxUIActionSimulator& Simulator()
{
    static wxUIActionSimulator sim;
    return sim;
}

// True for text without a single letter: "12.5 %" and "..." pass, "12 px" does not.
bool LooksLikeNumber(const wxString& text)
{
    for (wxUniChar c : text)
        if (wxIsalpha(c)) return false;
    return true;
}

// Plain dynamic_cast: the toolkit's cast macro first static_casts the window to the class it
// asks about, which the sanitizer build stops at for a window of another class.
void CollectInto(wxWindow* w, std::vector<ShownText>& out)
{
    // Every entry starts with class and name, so a failure can say which window it means, for
    // example "wxStaticText:staticText label".
    const wxString where = w->GetClassInfo()->GetClassName() + wxString(":") + w->GetName();
    auto add = [&](const wxString& what, const wxString& text) { out.push_back({where + what, text}); };
    if (w->IsTopLevel()) add(" title", static_cast<wxTopLevelWindow*>(w)->GetTitle());
    // The language's casts throughout: the toolkit's macro casts down before it checks, which
    // is undefined for windows of other classes.
    if (dynamic_cast<wxStaticText*>(w) || dynamic_cast<wxButton*>(w) || dynamic_cast<wxCheckBox*>(w) ||
        dynamic_cast<wxRadioButton*>(w) || dynamic_cast<wxStaticBox*>(w) ||
        dynamic_cast<wxToggleButton*>(w) || dynamic_cast<wxCollapsibleHeaderCtrl*>(w))
        add(" label", wxControl::RemoveMnemonics(w->GetLabel()));
    if (!dynamic_cast<wxTextCtrl*>(w))
        if (auto* items = dynamic_cast<wxItemContainerImmutable*>(w))
            for (unsigned i = 0; i < items->GetCount(); ++i)
                add(" item", items->GetString(i));
    if (auto* book = dynamic_cast<wxBookCtrlBase*>(w))
        for (size_t i = 0; i < book->GetPageCount(); ++i)
            add(" page", book->GetPageText(i));
    if (!w->GetToolTipText().empty()) add(" tool tip", w->GetToolTipText());
    // Depth first in child order, which is the same for two builds of one window;
    // CheckGermanWindow relies on this to pair texts by index.
    for (wxWindow* child : w->GetChildren())
        CollectInto(child, out);
}

void NarrowInto(wxWindow* w, std::vector<wxString>& out)
{
    // A hidden label is left out, but its children are still visited. An entry reads like "Cancel
    // (60 < 75)": the actual width, then the width the label needs in the current language.
    if (w->IsShown() && (dynamic_cast<wxStaticText*>(w) || dynamic_cast<wxButton*>(w) ||
                         dynamic_cast<wxCheckBox*>(w) || dynamic_cast<wxRadioButton*>(w)))
        if (w->GetSize().x < w->GetBestSize().x)
            out.push_back(wxControl::RemoveMnemonics(w->GetLabel()) +
                          wxString::Format(" (%d < %d)", w->GetSize().x, w->GetBestSize().x));
    for (wxWindow* child : w->GetChildren())
        NarrowInto(child, out);
}

// The screen's pixels as the X server holds them, read over a connection of our own (the
// toolkit's screen device context hands back stale pixels on GTK 3).
wxImage GrabScreen(const wxRect& rect)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) return wxImage();
    // A null result leaves the image invalid, which SaveGrab turns into an empty path.
    XImage* x = XGetImage(display, DefaultRootWindow(display), rect.x, rect.y, unsigned(rect.width),
                          unsigned(rect.height), AllPlanes, ZPixmap);
    wxImage image;
    if (x)
    {
        image.Create(rect.width, rect.height, false);
        unsigned char* rgb = image.GetData();
        for (int y = 0; y < rect.height; ++y)
            for (int col = 0; col < rect.width; ++col)
            {
                // The shifts expect red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7:
                // pixel 0x336699 gives the bytes 0x33, 0x66, 0x99.
                const unsigned long p = XGetPixel(x, col, y);
                *rgb++ = static_cast<unsigned char>((p & x->red_mask) >> 16);
                *rgb++ = static_cast<unsigned char>((p & x->green_mask) >> 8);
                *rgb++ = static_cast<unsigned char>(p & x->blue_mask);
            }
        XDestroyImage(x);
    }
    XCloseDisplay(display);
    return image;
}

} // namespace

// Installs the filter ahead of the first helper call, so that earlier paints and input are seen as
// well.
void StartDeliveryWatch()
{
    Watch();
}

const char* LanguageName(Language language)
{
    return language == Language::German ? "German" : "English";
}

void UseLanguage(Language language)
{
    // German is looked up by its locale name, while English is index 0.
    currentLanguage = language;
    ::SetLanguage(language == Language::German ? FindLanguageIndex(wxS("de_DE")) : 0);
}

Language CurrentTestLanguage()
{
    return currentLanguage;
}

LanguageScope::LanguageScope(Language language)
{
    UseLanguage(language);
}

LanguageScope::~LanguageScope()
{
    // Goes back to English and not to the language before, so after a nested scope the rest of the
    // outer one runs in English.
    UseLanguage(Language::English);
}

void FlushEvents()
{
    // A few rounds: handlers of one round often post or cause more.
    for (int round = 0; round < 4; ++round)
    {
        // The argument makes a nested call return quietly if a yield is already going on; helpers
        // are often called from handlers that are themselves run by a pump.
        if (wxTheApp) wxTheApp->Yield(true);
        // Delivers queued calls such as those made with CallAfter.
        if (wxTheApp) wxTheApp->ProcessPendingEvents();
        if (wxEventLoopBase* loop = wxEventLoopBase::GetActive()) loop->ProcessIdle();
    }
}

bool PumpUntil(const std::function<bool()>& done, int limitMs)
{
    wxStopWatch watch;
    // The condition is tested before the time, so one that already holds succeeds without pumping,
    // and one that comes true during a late round still counts. The limit is looked at only
    // between rounds; a slow handler can run past it.
    while (!done())
    {
        if (watch.Time() > limitMs) return false;
        FlushEvents();
        if (done()) break;
        // A short sleep leaves the processor to the X server and to worker threads instead of
        // spinning.
        wxMilliSleep(2);
    }
    return true;
}

std::string ConfigFolder()
{
    const char* folder = std::getenv("XDG_CONFIG_HOME");
    return folder ? folder : "";
}

void MovePointerTo(wxWindow* window)
{
    const wxPoint target =
        window->ClientToScreen(wxPoint(window->GetClientSize().x / 2, window->GetClientSize().y / 2));
    Simulator().MouseMove(target);
    // Waits for the server's pointer position only; the overload with a point also waits until the
    // application has seen the motion.
    PumpUntil([&] { return wxGetMousePosition() == target; });
    FlushEvents();
}

void MovePointerTo(wxWindow* window, const wxPoint& client)
{
    Watch();
    const wxPoint target = window->ClientToScreen(client);
    // The server knows the new position before the application has seen the motion; a test
    // that reads what the window did with it must wait for the event itself (under load it
    // can arrive after a plain flush). No motion comes when the pointer is already there.
    const bool moves = wxGetMousePosition() != target;
    Simulator().MouseMove(target);
    PumpUntil([&] { return wxGetMousePosition() == target; });
    if (moves) PumpUntil([&] { return Watch().lastMotion == target; });
    FlushEvents();
}

void PressLeft()
{
    // Read before the input is sent, so that the event cannot slip in between and be missed.
    const int before = Watch().leftDowns;
    Simulator().MouseDown();
    PumpUntil([&] { return Watch().leftDowns > before; });
    FlushEvents();
}

void ReleaseLeft()
{
    const int before = Watch().leftUps;
    Simulator().MouseUp();
    PumpUntil([&] { return Watch().leftUps > before; });
    FlushEvents();
}

void Click(wxWindow* window)
{
    Watch();
    MovePointerTo(window);
    // Taken after the move, so only a release from here on counts. The release is the last event
    // of a click, so the press has been delivered by then too.
    const int before = Watch().leftUps;
    Simulator().MouseClick();
    PumpUntil([&] { return Watch().leftUps > before; });
    FlushEvents();
}

bool FocusWindow(wxWindow* window)
{
    MovePointerTo(window);
    window->SetFocus();
    // False when the focus has not arrived within PumpUntil's default limit.
    return PumpUntil([&] { return wxWindow::FindFocus() == window; });
}

void PressKey(int keyCode, int modifiers)
{
    Watch();
    const int key = std::toupper(keyCode);
    // A modifier's own release is counted under its own code, so with Shift held the wait is still
    // for the key itself.
    const int before = Watch().keyUps[key];
    Simulator().Char(keyCode, modifiers);
    PumpUntil([&] { return Watch().keyUps[key] > before; });
    FlushEvents();
}

void TypeText(const wxString& text)
{
    for (wxUniChar c : text)
    {
        // 'A' (65) is sent as 'a' (97) with Shift; other characters go out unchanged. The test for
        // codes below 128 comes first because std::isupper is defined only for values that fit an
        // unsigned char.
        const int code = int(c.GetValue());
        // Capitals need Shift on the virtual keyboard.
        if (code < 128 && std::isupper(code))
            PressKey(std::tolower(code), wxMOD_SHIFT);
        else
            PressKey(code);
    }
}

void ShowAndWait(wxWindow* topLevel)
{
    Watch();
    topLevel->Move(40, 40);
    topLevel->Show();
    topLevel->Raise();
    // A window painted earlier stays in the set until it is destroyed, so showing it again does
    // not wait for a new paint.
    PumpUntil([&] { return Watch().painted.count(topLevel) > 0; });
    FlushEvents();
}

ModalAnswerer::ModalAnswerer(std::function<void(wxDialog*)> act) : action(std::move(act))
{
    Register();
}

ModalAnswerer::~ModalAnswerer()
{
    Unregister();
}

int ModalAnswerer::Enter(wxDialog* dialog)
{
    ++count;
    // Runs once the dialog's own loop is going, so the action sees the dialog on the screen.
    dialog->CallAfter(
        [this, dialog]
        {
            Watch();
            PumpUntil([&] { return Watch().painted.count(dialog) > 0; });
            FlushEvents();
            action(dialog);
        });
    // Lets the dialog open normally; its result then comes from what the action does.
    return wxID_NONE;
}

void ModalAnswerer::Exit(wxDialog*) {}

namespace
{
// Test "Dialog.Shows" in German gives "Dialog_Shows-German.png". Parameterised tests have slashes
// in their names, which would otherwise be taken as folders.
std::filesystem::path ScreenshotFile(const char* suffix)
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string test = info ? std::string(info->test_suite_name()) + "_" + info->name() : "outside";
    for (char& c : test)
        if (c == '/') c = '_';
    const std::filesystem::path folder = std::filesystem::path(ScreenshotRoot()) / BinaryName();
    std::error_code ec;
    // A failure is not reported here; it shows when saving the picture fails and SaveGrab returns
    // an empty path.
    std::filesystem::create_directories(folder, ec);
    return folder / (test + suffix + "-" + LanguageName(currentLanguage) + ".png");
}

wxString SaveGrab(const wxRect& rect, const std::filesystem::path& file)
{
    wxImage image = GrabScreen(rect);
    if (!image.IsOk()) return wxString();
    wxBitmap bitmap(image);
    if (!bitmap.SaveFile(wxString::FromUTF8(file.string()), wxBITMAP_TYPE_PNG)) return wxString();
    return wxString::FromUTF8(file.string());
}

void Settle()
{
    // GTK moves and draws the children on its next frame cycles; a short settling pump lets
    // them reach the screen (nothing is measured by it).
    wxStopWatch settle;
    // The condition is just elapsed time, so events are pumped for about 150 ms.
    PumpUntil([&] { return settle.Time() > 150; });
}
} // namespace

wxString SaveScreenshot(wxWindow* window)
{
    // The name depends only on test and language, so a second call in the same test and language
    // overwrites the first picture.
    const std::filesystem::path file = ScreenshotFile("");
    wxWindow* top = wxGetTopLevelParent(window);
    if (!top) top = window;
    Settle();
    top->Update();
    FlushEvents();
    return SaveGrab(top->GetScreenRect(), file);
}

wxString SaveScreenshotOfRect(const wxRect& screenRect)
{
    static std::map<std::string, int> taken;
    std::filesystem::path file = ScreenshotFile("");
    // Counted per unsuffixed path, and so per test and language: the first picture has no number,
    // the second becomes "Dialog_Shows-2-German.png".
    const int n = ++taken[file.string()];
    if (n > 1) file = ScreenshotFile(("-" + std::to_string(n)).c_str());
    Settle();
    FlushEvents();
    return SaveGrab(screenRect, file);
}

std::vector<ShownText> CollectShownTexts(wxWindow* window)
{
    std::vector<ShownText> out;
    CollectInto(window, out);
    return out;
}

std::vector<wxString> NarrowLabels(wxWindow* window)
{
    std::vector<wxString> out;
    NarrowInto(window, out);
    return out;
}

void CheckGermanWindow(const std::function<wxWindow*()>& build, const std::set<wxString>& untranslated)
{
    std::vector<ShownText> texts[2];
    const Language languages[2] = {Language::English, Language::German};
    for (int i = 0; i < 2; ++i)
    {
        // Must be in place before build runs, since the window takes its texts while it is made.
        // It lasts to the end of the round, so the window is also photographed and destroyed in
        // its language.
        LanguageScope scope(languages[i]);
        wxWindow* window = build();
        ASSERT_NE(window, nullptr);
        if (!window->IsShown()) ShowAndWait(window);
        texts[i] = CollectShownTexts(window);
        EXPECT_FALSE(SaveScreenshot(window).empty());
        for (const wxString& narrow : NarrowLabels(window))
            ADD_FAILURE() << LanguageName(languages[i]) << ": label narrower than its best size: " << narrow;
        window->Destroy();
        // Destroying a top-level window is deferred by the toolkit; pumping lets it happen before
        // the next one is built.
        FlushEvents();
    }
    // The loop below indexes both lists with one counter, so unequal sizes must stop the check
    // here.
    ASSERT_EQ(texts[0].size(), texts[1].size())
        << "the German window shows other windows than the English one";
    for (size_t i = 0; i < texts[0].size(); ++i)
    {
        const wxString& english = texts[0][i].text;
        // Exceptions are matched by the English text: a button that reads "OK" in both languages
        // fails unless "OK" is in the untranslated set, whereas "100 %" passes as a number.
        if (english.empty() || untranslated.count(english) || LooksLikeNumber(english)) continue;
        EXPECT_NE(english, texts[1][i].text)
            << "not translated: " << texts[0][i].where << " \"" << english << "\"";
    }
}

} // namespace testsupport::gui
