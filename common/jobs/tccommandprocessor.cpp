/*
 * Builds the Undo and Redo labels of the edit menu from translated patterns and the translated
 * names of the commands in the history. SetMenuStrings takes the text from the two label methods
 * and sets the enabled state next to it. Both label methods start from the current node of the
 * command list, which is the last command done, or null once everything has been undone or nothing
 * was done.
 */
#include "common/jobs/tccommandprocessor.h"

#include <wx/menu.h>

#include "libs/i18n/translate.h"

namespace
{

wxString CommandName(const wxCommand* command)
{
    wxString name(Translate(command->GetName().wc_str()));
    // A command without a name still needs a text to fill the %s of the labels.
    if (name.empty()) name = Translate(L"Unnamed command");
    return name;
}

} // namespace

void tcCommandProcessor::SetMenuStrings()
{
#if wxUSE_MENUS
    wxMenu* menu = GetEditMenu();
    if (!menu) return;
    if (menu->FindItem(wxID_UNDO))
    {
        menu->SetLabel(wxID_UNDO, GetUndoMenuLabel());
        menu->Enable(wxID_UNDO, CanUndo());
    }
    if (menu->FindItem(wxID_REDO))
    {
        menu->SetLabel(wxID_REDO, GetRedoMenuLabel());
        menu->Enable(wxID_REDO, CanRedo());
    }
#endif
}

wxString tcCommandProcessor::GetUndoMenuLabel() const
{
    wxString label;
    if (m_currentCommand)
    {
        const wxCommand* command = static_cast<const wxCommand*>(m_currentCommand->GetData());
        const wxString name = CommandName(command);
        // The command itself is asked here, so one that can't be undone is still named in the
        // label.
        label =
            wxString::Format(command->CanUndo() ? Translate(L"Undo %s") : Translate(L"Can't Undo %s"), name);
    }
    else
        label = Translate(L"Undo");
    return label + GetUndoAccelerator();
}

wxString tcCommandProcessor::GetRedoMenuLabel() const
{
    wxString label;
    // The command to redo is the one after the current. With no current command but a filled list
    // everything has been undone, so the first command comes next.
    if (m_currentCommand)
    {
        if (wxList::compatibility_iterator next = m_currentCommand->GetNext())
            label = wxString::Format(Translate(L"Redo %s"),
                                     CommandName(static_cast<const wxCommand*>(next->GetData())));
        else
            label = Translate(L"Redo");
    }
    else if (m_commands.IsEmpty())
        label = Translate(L"Redo");
    else
        label =
            wxString::Format(Translate(L"Redo %s"),
                             CommandName(static_cast<const wxCommand*>(m_commands.GetFirst()->GetData())));
    return label + GetRedoAccelerator();
}
