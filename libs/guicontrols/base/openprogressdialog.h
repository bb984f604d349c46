// The dialog of long image reads: the toolkit's progress dialog over the application's top
// window, installed as the open progress's dialog factory at start-up.
#pragma once

#include <memory>

#include "src/cache/openprogress.h"

class wxProgressDialog;

class ToolkitOpenProgressDialog : public OpenProgressDialog
{
public:
    // Style bits as the toolkit's progress dialog takes them (1 cancel button, 0x26 application
    // modal, auto-hide and smooth).
    ToolkitOpenProgressDialog(const wxString& title, const wxString& message, int maximum, int style);
    ~ToolkitOpenProgressDialog() override;

    bool Update(int value, const wxString& message) override;
    bool Pulse(const wxString& message) override;
    wxProgressDialog* GetDialog() const { return dialog.get(); }

private:
    std::unique_ptr<wxProgressDialog> dialog;
    bool cancelled = false;
};

// Makes the open progress show ToolkitOpenProgressDialog; the start-up calls it.
void InstallOpenProgressDialog();
