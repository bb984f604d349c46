// The command processor of a job document: the toolkit's processor with menu labels taken from
// the application's own translation tables.
#pragma once

#include <wx/cmdproc.h>

class tcCommandProcessor : public wxCommandProcessor
{
public:
    explicit tcCommandProcessor(int maxCommands = -1) : wxCommandProcessor(maxCommands) {}

    void SetMenuStrings() override;
    wxString GetUndoMenuLabel() const;
    wxString GetRedoMenuLabel() const;
};
