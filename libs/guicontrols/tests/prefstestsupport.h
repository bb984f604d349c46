// What the preferences tests share: a shown frame holding one page, pressing a dialog's OK or
// Cancel from inside its modal loop, and reading back what the pages stored.
#pragma once

#include <functional>

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/sizer.h>

#include "libs/settings/settingsstore.h"
#include "testsupport/gui/guitest.h"

namespace prefstest
{
namespace gui = testsupport::gui;

// A frame that owns one page and goes with the test.
template <class Page>
class PageFrame
{
public:
    explicit PageFrame(const std::function<Page*(wxWindow*)>& make)
    {
        frame = new wxFrame(nullptr, wxID_ANY, "page");
        page = make(frame);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(page, 1, wxEXPAND);
        frame->SetSizerAndFit(sizer);
        gui::ShowAndWait(frame);
    }
    ~PageFrame() { frame->Destroy(); gui::FlushEvents(); }
    PageFrame(const PageFrame&) = delete;
    PageFrame& operator=(const PageFrame&) = delete;

    wxFrame* frame = nullptr;
    Page* page = nullptr;
};

// Presses the dialog's button the way a click does: OK runs the transfer, Cancel skips it.
inline void Press(wxDialog* dialog, int id)
{
    wxWindow* button = dialog->FindWindow(id);
    ASSERT_NE(button, nullptr);
    wxCommandEvent click(wxEVT_BUTTON, id);
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
}

inline bool HasProductEntry(const wxString& key)
{
    wxString text;
    return ProductConfigReadString(key, &text);
}

inline wxString ProductText(const wxString& key)
{
    wxString text;
    ProductConfigReadString(key, &text);
    return text;
}

inline bool HasSharedEntry(const wxString& key)
{
    wxString text;
    return SharedConfigReadString(key, &text);
}

inline wxString SharedText(const wxString& key)
{
    wxString text;
    SharedConfigReadString(key, &text);
    return text;
}
} // namespace prefstest
