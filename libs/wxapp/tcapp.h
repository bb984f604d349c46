// The application base class of the maker's products, between the toolkit application and
// the product's own application classes. It gives every product the same start-up: the
// settings of an older generation are taken over when the product has none of its own yet,
// "--noversion" as the first argument shortens the window title, the stored appearance is
// applied, and then the product's own initialisation decides the result. The product fixes
// its identity through the virtual operations below; while the object lives it answers the
// settings layer's questions about the running application.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>
#include <wx/app.h>
#include <wx/filename.h>

#include "libs/wxapp/hostedmode.h"

class EventEaterHelper;
class SettingsKeys;
class ZelThreadLock;
class tcRunFuncEvent;

class tcApp : public HostedToolkitApp
{
public:
    tcApp();
    ~tcApp() override;
    tcApp(const tcApp&) = delete;
    tcApp& operator=(const tcApp&) = delete;

    // The toolkit's initialisation hook. The toolkit application's own initialisation (and
    // with it the toolkit's command-line handling) does not run: products parse their
    // command line themselves.
    bool OnInit() override;
    // The toolkit's event filter: while an event eater lives, events are swallowed (command
    // events only, or all of them, by the eater's kind).
    int FilterEvent(wxEvent& event) override;
    // The product's own initialisation, run last by OnInit; its result is OnInit's.
    virtual bool OnAppInit() = 0;
    // The name shown to the user; here the toolkit's application display name.
    virtual wxString GetProductName() const;
    // The parent for dialogs; here the toolkit's top window.
    virtual wxWindow* GetMainWindow() const;
    // The "Oem" file in the running product's resources folder.
    virtual wxFileName GetOemFilePath() const;
    // The id in the product registry; kNoRegisteredProduct (0xFFFFFF) skips the settings
    // migration and the appearance.
    virtual int32_t GetProductId() const = 0;
    virtual wxString GetVersionString() const;
    // A second product configuration's name; empty here, and no product of this system
    // names one.
    virtual wxString GetAlternateConfigName() const;

    // The application's numbered setting keys; null until the product sets them.
    SettingsKeys* GetSettingsKeys() const { return settingsKeys.get(); }

protected:
    // Takes ownership; the product's constructor sets them up through the settings store.
    void SetSettingsKeys(SettingsKeys* keys);

private:
    class Info;
    friend class EventEaterHelper;

    // Runs a call handed over by RunOnGuiThread.
    void OnRunFunction(tcRunFuncEvent& event);
    // An eater starts (its mode is the mode from now on) or ends (the last one to end replays
    // what was kept, and every end empties the queue and resets the mode).
    void AddEater(bool commandsOnly, int32_t mode);
    void RemoveEater(bool commandsOnly);

    std::unique_ptr<SettingsKeys> settingsKeys;
    // Blocking state of the event eaters: a recursive lock over the two counters of live
    // eaters (all events, command events), the mode (-1 none, 0 drop, 1 queue) and the queue
    // of swallowed events kept for replay.
    std::unique_ptr<ZelThreadLock> blockLock;
    int32_t liveAllEventEaters = 0;
    int32_t liveCommandEventEaters = 0;
    int32_t blockMode = -1;
    std::vector<std::unique_ptr<wxEvent>> blockedEvents;
    std::unique_ptr<Info> info;

    wxDECLARE_EVENT_TABLE();
};

wxString GetProductNameOf(const tcApp& app);
// The given text, or the application's version when it is empty, with a final ".0" cut off:
// "9.0" gives "9", "9.0.0" gives "9.0", "9.0.2" stays.
wxString GetVersionText(const tcApp& app, const wxString& text);
// The product name with the version, or with only the version's first character (none for a
// version starting with 1) once "--noversion" was given.
wxString GetTitleText(const tcApp& app);
// The alternate configuration names the maker's suite product.
bool IsSuiteEdition(const tcApp& app);
// The platform part of web links and of the update check.
wxString GetPlatformString();
// The edition code from the last byte of the "Oem" file, read once per process: 'B'
// (ordinary), 'D', 'E', 'M' or 0xA5.
int32_t GetOemCode(const tcApp& app);

// The help file: under "Help" of the given folder, or else of the product's installation
// folder, its resources folder and the working folder in that order; the language's own
// page first, the English "index.html" last.
bool FindHelpFile(wxFileName& out, const wxFileName* folder = nullptr);
// Opens the help: the web page in the 'M' edition, else the help file in the browser, else
// a message that there is none.
void ShowHelp(const wxFileName* folder = nullptr);

// For tests only: the next GetOemCode reads the file again.
void ForgetOemCode();
