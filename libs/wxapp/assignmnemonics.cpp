/*
 * Gives the buttons, check boxes and static boxes of a window keyboard mnemonics by placing "&"
 * before a letter not yet in use. It collects the controls, copies their labels, reserves the
 * letters already taken, marks the copies and writes them back. Controls collected earlier choose
 * first. For the languages singled out by IsCjkThaiOrArabicLanguage no mark is added.
 */
#include "libs/wxapp/assignmnemonics.h"

#include <set>
#include <vector>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/statbox.h>
#include <wx/tokenzr.h>
#include <wx/window.h>

#include "libs/i18n/translate.h"

namespace
{
// Descendants before their parent; of adjacent static boxes only the last.
void Collect(wxWindow* window, std::vector<wxWindow*>& controls)
{
    for (wxWindow* child : window->GetChildren())
    {
        Collect(child, controls);
        // The standard buttons get no mark and their labels reserve no letter; their children have
        // already been visited.
        if (child->GetId() == wxID_OK || child->GetId() == wxID_CANCEL) continue;
        // The language's own casts: the toolkit's macro casts down before it checks, which is
        // undefined for the children that are none of these.
        const bool box = dynamic_cast<wxStaticBox*>(child) != nullptr;
        if (!box && !dynamic_cast<wxButton*>(child) && !dynamic_cast<wxCheckBox*>(child)) continue;
        if (box && !controls.empty() && dynamic_cast<wxStaticBox*>(controls.back()))
            controls.back() = child;
        else
            controls.push_back(child);
    }
}

wxUniChar Upper(wxUniChar c)
{
    return wxToupper(c);
}

bool IsFreeLetter(wxUniChar upper, const std::set<wxUniChar>& taken)
{
    return upper >= 'A' && upper <= 'Z' && taken.count(upper) == 0;
}

// Marks one label; false when it has no free letter (or needs no mark).
bool MarkLabel(wxString& label, std::set<wxUniChar>& taken, wxString& assigned)
{
    // Text from the tab on is the accelerator; it is set aside so its letters are never marked.
    const int tab = label.Find('\t');
    const wxString accelerator = tab == wxNOT_FOUND ? wxString() : label.Mid(tab);
    wxString text = tab == wxNOT_FOUND ? label : label.Left(tab);
    if (text.empty() || text.Contains(wxS("&"))) return false;

    const wxArrayString words = wxStringTokenize(text, wxS(" \t\r\n"), wxTOKEN_STRTOK);
    size_t longest = 0;
    for (const wxString& word : words)
        longest = std::max(longest, word.length());
    // Position is the outer loop, so every word's first letter is tried before any second letter.
    // With S taken, "Save As" becomes "Save &As".
    for (size_t j = 0; j < longest; ++j)
    {
        for (const wxString& word : words)
        {
            if (j >= word.length()) continue;
            const wxUniChar upper = Upper(word[j]);
            if (!IsFreeLetter(upper, taken)) continue;
            wxString marked = word;
            marked.insert(j, wxS("&"));
            text.Replace(word, marked, false);
            label = text + accelerator;
            taken.insert(upper);
            assigned += upper;
            return true;
        }
    }
    return false;
}
} // namespace

wxString AssignMnemonics(wxWindow* window, const wxString& usedLetters)
{
    std::vector<wxWindow*> controls;
    if (window) Collect(window, controls);
    std::vector<wxString> labels;
    for (wxWindow* control : controls)
        labels.push_back(control->GetLabel());

    wxString assigned;
    if (!IsCjkThaiOrArabicLanguage(GetCurrentLanguage()))
    {
        std::set<wxUniChar> taken;
        for (wxUniChar c : usedLetters)
            taken.insert(Upper(c));
        // Marks set by hand keep their letters.
        for (const wxString& label : labels)
        {
            const wxString text = label.BeforeFirst('\t');
            const int amp = text.Find('&');
            // A "&" at the very end marks nothing, so it reserves no letter.
            if (amp != wxNOT_FOUND && size_t(amp) + 1 < text.length()) taken.insert(Upper(text[amp + 1]));
        }
        for (wxString& label : labels)
            MarkLabel(label, taken, assigned);
    }
    for (size_t i = 0; i < controls.size(); ++i)
        controls[i]->SetLabel(labels[i]);
    // Can be passed as usedLetters to a further call; letters reserved by hand-set marks are not
    // included.
    return usedLetters + assigned;
}
