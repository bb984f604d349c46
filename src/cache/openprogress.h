// The delayed progress display of long image reads: nothing during the first second, then a
// dialog updated at most once a second (ten times a second while it pulses). Only the main
// thread shows it; reads on worker threads run without one. The dialog itself belongs to the
// user interface, which installs a factory for it; without one no dialog is shown.
#pragma once

#include <cstdint>

#include <wx/string.h>

class OpenProgressDialog
{
public:
    virtual ~OpenProgressDialog() = default;
    // Both answer false when the user cancelled.
    virtual bool Update(int value, const wxString& message) = 0;
    virtual bool Pulse(const wxString& message) = 0;
};

// Style bit of a dialog with a cancel button, and the bits every open dialog gets besides.
constexpr int kOpenProgressCanAbort = 1;
constexpr int kOpenProgressFixedStyle = 0x26;
constexpr int kOpenProgressMaximum = 32000;

using OpenProgressDialogFactory = OpenProgressDialog* (*)(const wxString& title, const wxString& message,
                                                          int maximum, int style);

void SetOpenProgressDialogFactory(OpenProgressDialogFactory factory);
// On by default; while off every progress operation does nothing.
void EnableOpenProgress(bool on);

void BeginOpenProgress(const wxString& message, int style);
// 0 when the user cancelled, else 1. A negative fraction pulses the dialog.
int UpdateOpenProgress(float fraction);
void EndOpenProgress();
