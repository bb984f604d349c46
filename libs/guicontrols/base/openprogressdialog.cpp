/*
 * Puts the toolkit's progress dialog behind the open progress interface and registers a factory
 * that makes it. The first false answer from the dialog sets a lasting cancelled flag, after which
 * both calls return false without reaching the dialog.
 */
#include "libs/guicontrols/base/openprogressdialog.h"

#include <wx/app.h>
#include <wx/progdlg.h>

namespace
{

OpenProgressDialog* MakeDialog(const wxString& title, const wxString& message, int maximum, int style)
{
    return new ToolkitOpenProgressDialog(title, message, maximum, style);
}

} // namespace

// Without an application object the dialog simply gets no parent.
ToolkitOpenProgressDialog::ToolkitOpenProgressDialog(const wxString& title, const wxString& message,
                                                     int maximum, int style)
    : dialog(std::make_unique<wxProgressDialog>(title, message, maximum,
                                                wxTheApp ? wxTheApp->GetTopWindow() : nullptr, style))
{
}

// Defined here because deleting the dialog needs its complete type, which the header only
// forward-declares.
ToolkitOpenProgressDialog::~ToolkitOpenProgressDialog() = default;

bool ToolkitOpenProgressDialog::Update(int value, const wxString& message)
{
    // Once cancelled, the read stops: later answers must not take the cancel back.
    if (cancelled) return false;
    cancelled = !dialog->Update(value, message);
    return !cancelled;
}

bool ToolkitOpenProgressDialog::Pulse(const wxString& message)
{
    if (cancelled) return false;
    cancelled = !dialog->Pulse(message);
    return !cancelled;
}

void InstallOpenProgressDialog()
{
    SetOpenProgressDialogFactory(MakeDialog);
}
