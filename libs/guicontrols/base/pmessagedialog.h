// A message box with a check box that lets the user stop the message: once set, the answer is
// remembered under a name in the configuration and returned at once on later calls, without
// showing anything. Optional radio buttons beside the check box offer choices.
#pragma once

#include <vector>

#include <wx/dialog.h>

class wxCheckBox;
class wxConfigBase;
class wxRadioButton;

// Answers are the toolkit's message-box flags: 2 yes, 4 OK, 8 no, 16 cancel.
struct MessageDialogOptions
{
    MessageDialogOptions();
    // Empty: no check box.
    wxString checkLabel;
    std::vector<wxString> choices;
    // In: the radio button to preset, -1 for a cleared check box. Out: the choice made.
    int selection = -1;
    // A No answer is never remembered, and No is disabled while the check box is set.
    bool yesOnly = false;
};

// Moves a configuration into the group of one entry and back. A plain name is an entry of
// "/<group>"; "head/entry" one of "/<group>/head"; a name starting with "/" is absolute.
class ConfigGroupChanger
{
public:
    // A null configuration means the toolkit's global one.
    ConfigGroupChanger(const wxString& name, const wxString& group, wxConfigBase* config);
    ~ConfigGroupChanger();
    ConfigGroupChanger(const ConfigGroupChanger&) = delete;
    ConfigGroupChanger& operator=(const ConfigGroupChanger&) = delete;

    void Enter();
    void Leave();
    const wxString& GetEntry() const { return entry; }
    wxConfigBase* GetConfig() const { return config; }

private:
    bool pathChanged = false;
    wxString entry;
    wxString groupPath;
    wxString restorePath;
    wxConfigBase* config;
};

class wxPMessageDialog : public wxDialog
{
public:
    wxPMessageDialog(wxWindow* parent, const wxString& message, const wxString& caption, long flags,
                     const MessageDialogOptions& options);

    // -1 with the check box cleared; else the index of the set radio button (0 without any).
    int GetChoice() const;
    void EnableChoices(bool on);
    int GetRadioCount() const { return int(radioCount); }
    wxRadioButton* GetRadio(int i) const { return radios[i]; }
    wxCheckBox* GetCheckBox() const { return checkBox; }

private:
    void OnButton(wxCommandEvent& event);

    wxCheckBox* checkBox = nullptr;
    unsigned radioCount = 0;
    wxRadioButton* radios[6] = {};
    bool yesOnly = false;
};

// An empty name, or no configuration at all, shows a plain message box. Returns the answer.
int wxPMessageBox(const wxString& name, const wxString& message, const wxString& caption, long flags,
                  wxWindow* parent, wxConfigBase* config, MessageDialogOptions* options);
