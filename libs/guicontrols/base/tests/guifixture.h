// A shown frame with a panel to build controls on, and a record of the edit-range change events
// that reach the frame, each with the value its control held when the event was handled.
#pragma once

#include <vector>

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/sizer.h>

#include "libs/guicontrols/base/tceditrange.h"
#include "testsupport/gui/guitest.h"

class GuiTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        frame = new wxFrame(nullptr, wxID_ANY, wxS("test"), wxDefaultPosition, wxSize(500, 300));
        panel = new wxPanel(frame);
        sizer = new wxBoxSizer(wxVERTICAL);
        panel->SetSizer(sizer);
        frame->Bind(tcEVT_EDITRANGE_CHANGED, [this](wxCommandEvent& e)
                    { changes.push_back(static_cast<tcEditRange*>(e.GetEventObject())->GetValue()); });
    }
    void TearDown() override
    {
        frame->Destroy();
        testsupport::gui::FlushEvents();
    }
    template <class W> W* Add(W* window)
    {
        sizer->Add(window, 0, wxALL, 4);
        return window;
    }
    void Show()
    {
        panel->Layout();
        testsupport::gui::ShowAndWait(frame);
    }

    wxFrame* frame = nullptr;
    wxPanel* panel = nullptr;
    wxBoxSizer* sizer = nullptr;
    std::vector<double> changes;
};
