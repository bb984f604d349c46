// The method panel on a test frame over the application's real batch document: selected job
// documents made by the test, the view attached as the main window attaches it, and small test
// methods (every setting kind, unavailable ones with their fallbacks, one under Tessel Max's id)
// for the cases the shipped methods cannot show.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/testing.h>
#include <wx/textdlg.h>

#include "common/filter.h"
#include "common/jobs/filterdoc.h"
#include "common/jobs/oxupdateviewhint.h"
#include "common/methodregistry.h"
#include "common/oxmethodpreset.h"
#include "libs/guicontrols/methodpresets.h"
#include "libs/guicontrols/methodview.h"
#include "libs/guicontrols/oxresizemethodpanel.h"
#include "testsupport/gui/guitest.h"
#include "vell/batchdoc.h"
#include "vell/tests/velltestapp.h"

namespace methodpaneltest
{

namespace gui = testsupport::gui;

// The application all tests of the binary run in.
VellTestApp& App();

// Each test starts with the shipped methods and an empty batch.
class PanelTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
};

inline const FilterSettingInfo kRows[] = {
    {1, "Unsharp masking", FilterSettingInfo::kSwitch, -1, 1, L"nousm", L"disable-unsharpmasking"},
    {1, "Intensity", FilterSettingInfo::kSlider, 0, 100, L"in", L"intensity"},
    {1, "Use anti-aliasing", FilterSettingInfo::kCheck, 0, 1, L"aa", L"antialias"},
    {1, "Fine-tuning", FilterSettingInfo::kGroup, -1, 1, L"", L""},
    {1, "|AI model|General photos & noisy/compressed photos|Photos with very clear details|Photos with clear details",
     FilterSettingInfo::kSlider, 0, 2, L"mo", L"mode"},
    {1, "Radius", FilterSettingInfo::kSlider, 0, 10, L"ra", L"radius"},
};
constexpr int kSwitchRow = 0, kIntensityRow = 1, kCheckRow = 2, kChoiceRow = 4, kRadiusRow = 5;

// Built-in presets: values by row.
struct PresetRow
{
    const wchar_t* name;
    float values[6];
};
inline const PresetRow kPresets[] = {
    {L"Generic", {1, 50, 1, 1, 0, 2}},
    {L"Photo - Soft", {1, 30, 0, 1, 1, 4}},
};

// A method of every setting kind; availability, fallback, code and name are chosen per test.
class TestMethod : public Filter
{
public:
    TestMethod(uint32_t code, const wchar_t* methodName, bool canRun = true, uint32_t fallback = 0)
        : id(code), name(methodName), available(canRun), fallbackId(fallback ? fallback : code)
    {
    }
    void InitSettings() override
    {
        for (const FilterSettingInfo& r : kRows)
            AddSettingInfo(&r);
        for (const PresetRow& p : kPresets)
        {
            auto* preset = new oxMethodPreset(this, p.name);
            for (uint64_t i = 0; i < preset->GetCount(); ++i)
                preset->GetSetting(i)->value = p.values[i];
            AddBuiltInPreset(preset);
        }
    }
    uint32_t GetId() const override { return id; }
    float GetProgress() override { return 0; }
    Filter* NewInstance() const override { return new TestMethod(id, name, available, fallbackId); }
    void Process(ImageAccessor*, const FloatRect&, ImageAccessor*, const IntRect&, ResizerInterface*, bool,
                 uint32_t) override
    {
    }
    wxString GetName() const override { return name; }
    wxString GetKey() const override
    {
        wxString key = wxString(name).Lower();
        key.Replace(wxS(" "), wxString());
        return key;
    }
    bool IsAvailable() const override { return available; }
    uint32_t GetFallbackId() const override { return fallbackId; }
    wxString GetUnavailableMessage() const override { return wxString(name) + wxS(" cannot run here"); }

private:
    uint32_t id;
    const wchar_t* name;
    bool available;
    uint32_t fallbackId;
};

// Replaces the shipped methods by the given ones for the rest of the test.
inline void RegisterOnly(const std::vector<Filter*>& methods)
{
    UnregisterMethods();
    for (Filter* m : methods)
        RegisterMethod(m, nullptr);
}

// Records every view update that reaches the batch document.
class HintRecorder : public wxView
{
public:
    void OnDraw(wxDC*) override {}
    void OnUpdate(wxView*, wxObject* hint) override
    {
        auto* h = dynamic_cast<oxUpdateViewHint*>(hint);
        flags.push_back(h ? h->flags : -1);
    }
    std::vector<int32_t> flags;
};

class Harness
{
public:
    explicit Harness(VellTestApp& application) : app(application), batch(app.GetBatch())
    {
        selection = new DynList<FilterDoc>;
        batch->SetDocList(selection);
    }
    ~Harness()
    {
        delete view;
        if (recorder)
        {
            batch->GetViews().DeleteObject(recorder.get());
            recorder->SetDocument(nullptr);
        }
        app.SetMainWindow(nullptr);
        if (frame) frame->Destroy();
        gui::FlushEvents();
        selection->Clear();
        batch->SetDocList(nullptr);
    }

    // A selected job of the batch with a new object of registered method i.
    FilterDoc* AddDocument(int64_t method)
    {
        auto* doc = new FilterDoc;
        doc->SetMethodByIndex(method);
        doc->SetOwnerDocument(batch);
        batch->GetJobList().Append(doc);
        selection->Append(doc);
        return doc;
    }

    // The frame, the panel in it, the view on the batch; shown and up to date.
    void Build(bool asMainWindow = true, const wxSize& size = wxSize(460, 640))
    {
        frame = new wxFrame(nullptr, wxID_ANY, wxS("Method panel"), wxPoint(20, 20), size);
        host = new wxPanel(frame);
        view = new oxMethodView(host);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(view->GetPanel(), 1, wxEXPAND | wxALL, 6);
        host->SetSizer(sizer);
        view->AttachDocument(batch);
        recorder = std::make_unique<HintRecorder>();
        recorder->SetDocument(batch);
        if (asMainWindow) app.SetMainWindow(frame);
        gui::ShowAndWait(frame);
        Refresh();
    }
    void Refresh()
    {
        view->OnUpdate(nullptr, nullptr);
        frame->Layout();
        gui::FlushEvents();
    }
    oxResizeMethodPanel* Page() const { return view->GetMethodPanel(view->GetCurrentPage()); }
    template <class T> T* Control(int row) const { return dynamic_cast<T*>(Page()->GetControl(row)); }
    std::vector<int32_t> TakeHints()
    {
        std::vector<int32_t> out;
        out.swap(recorder->flags);
        return out;
    }

    VellTestApp& app;
    BatchDoc* batch;
    DynList<FilterDoc>* selection = nullptr;
    wxFrame* frame = nullptr;
    wxPanel* host = nullptr;
    oxMethodView* view = nullptr;
    std::unique_ptr<HintRecorder> recorder;
};

// A choice made by the user: the selection, then the toolkit's event to the control.
inline void Choose(wxChoice* choice, int row)
{
    choice->SetSelection(row);
    wxCommandEvent event(wxEVT_CHOICE, choice->GetId());
    event.SetEventObject(choice);
    event.SetInt(row);
    choice->GetEventHandler()->ProcessEvent(event);
    gui::FlushEvents();
}

// A click on a check box as the toolkit reports it.
inline void Toggle(wxCheckBox* box, bool on)
{
    box->Set3StateValue(on ? wxCHK_CHECKED : wxCHK_UNCHECKED);
    wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
    event.SetEventObject(box);
    event.SetInt(on ? 1 : 0);
    box->GetEventHandler()->ProcessEvent(event);
    gui::FlushEvents();
}

// The item of a menu (or its sub-menus) with that label; null when none.
inline wxMenuItem* FindItem(wxMenu* menu, const wxString& label)
{
    for (wxMenuItem* item : menu->GetMenuItems())
    {
        if (item->GetItemLabelText() == label) return item;
        if (item->GetSubMenu())
            if (wxMenuItem* inner = FindItem(item->GetSubMenu(), label)) return inner;
    }
    return nullptr;
}

// Sends the item's event to the menu that holds it, as choosing it in the popup does.
inline void Pick(wxMenuItem* item)
{
    ASSERT_NE(item, nullptr);
    item->GetMenu()->SendEvent(item->GetId());
    gui::FlushEvents();
}

// Answers a text prompt with a text (an empty answer stands for Cancel) and records its texts.
class ExpectPrompt : public wxExpectModalBase<wxTextEntryDialog>
{
public:
    ExpectPrompt(const wxString& answer, wxString* message = nullptr, wxString* shown = nullptr)
        : reply(answer), messageOut(message), shownOut(shown)
    {
    }

protected:
    int OnInvoked(wxTextEntryDialog* dialog) const override
    {
        if (messageOut)
            for (wxWindow* child : dialog->GetChildren())
                if (auto* text = dynamic_cast<wxStaticText*>(child)) *messageOut += text->GetLabel();
        if (shownOut) *shownOut = dialog->GetValue();
        if (reply.empty()) return wxID_CANCEL;
        dialog->SetValue(reply);
        return wxID_OK;
    }

private:
    wxString reply;
    wxString* messageOut;
    wxString* shownOut;
};

// Answers a message box and records its message and caption.
class ExpectMessage : public wxExpectModalBase<wxMessageDialog>
{
public:
    ExpectMessage(int answer, wxString* message = nullptr, wxString* caption = nullptr)
        : reply(answer), messageOut(message), captionOut(caption)
    {
    }

protected:
    int OnInvoked(wxMessageDialog* dialog) const override
    {
        if (messageOut) *messageOut = dialog->GetMessage();
        if (captionOut) *captionOut = dialog->GetCaption();
        return reply;
    }

private:
    int reply;
    wxString* messageOut;
    wxString* captionOut;
};

// The dialogs a step is expected to show, answered in order without showing them; Check reports
// those that did not come.
class Dialogs
{
public:
    Dialogs() : hook(__FILE__, __LINE__) {}
    void Prompt(const wxString& answer, wxString* message = nullptr, wxString* shown = nullptr)
    {
        Keep(new ExpectPrompt(answer, message, shown));
    }
    void Message(int answer, wxString* message = nullptr, wxString* caption = nullptr)
    {
        Keep(new ExpectMessage(answer, message, caption));
    }
    void Check() { hook.CheckUnmetExpectations(); }

private:
    void Keep(wxModalExpectation* e)
    {
        store.emplace_back(e);
        hook.AddExpectation(*e);
    }
    std::vector<std::unique_ptr<wxModalExpectation>> store;
    wxTestingModalHook hook;
};

} // namespace methodpaneltest
