/*
 * Builds simple placeholder views for the main window, each a titled panel with a text about the
 * batch's current job. StandInPanel does the document/view work: attaching registers it with the
 * batch, and each update then reads the job afresh. StandInView wraps such a panel behind one of
 * the view interfaces, and the small classes below add what their interface asks for beyond that.
 * The navigator's flips, rotations, crop and reset do change the current job, while its render
 * calls are only counted. The factories at the end return new objects that the caller deletes.
 */
#include "vell/standins/mainviewstandins.h"

#include <wx/docview.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "common/filter.h"
#include "common/jobs/filterdoc.h"
#include "common/methodregistry.h"
#include "formats/savesettings.h"
#include "libs/i18n/translate.h"
#include "vell/batchdoc.h"

namespace
{

// A toolkit view over the batch with a panel that names the view to come and describes the
// current job; every update of the batch refreshes the description.
class StandInPanel : public wxView
{
public:
    StandInPanel(wxWindow* parent, const wxString& title)
    {
        // The parent window owns the panel and destroys it along with its other children, so this
        // class never deletes it.
        panel = new wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_THEME,
                            wxS("panel"));
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        auto* name = new wxStaticText(panel, wxID_ANY, title);
        name->SetFont(name->GetFont().Bold());
        sizer->Add(name, 0, wxALL, 4);
        description = new wxStaticText(panel, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, 0,
                                       wxS("description"));
        sizer->Add(description, 0, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 4);
        panel->SetSizer(sizer);
    }
    // Takes the view off the batch's list, so that no update reaches a deleted object. It touches
    // no window.
    ~StandInPanel() override { Detach(); }

    void OnDraw(wxDC*) override {}
    void OnUpdate(wxView*, wxObject*) override { Refresh(); }

    void Attach(BatchDoc* batch)
    {
        // Leaves the earlier batch first, or that batch would keep updating this panel. With a
        // null batch the view stays detached and the refresh empties the text.
        Detach();
        if (batch) SetDocument(batch);
        Refresh();
    }
    wxPanel* GetPanel() const { return panel; }
    // Null when detached, when the document is not a BatchDoc, or when the batch has no current
    // job. The job is looked up on each call and not stored, so a change of the current job leaves
    // no stale pointer here.
    FilterDoc* GetJob() const
    {
        auto* batch = dynamic_cast<BatchDoc*>(GetDocument());
        return batch ? batch->GetCurrentDocument() : nullptr;
    }

private:
    void Detach()
    {
        if (wxDocument* doc = GetDocument())
        {
            doc->RemoveView(this);
            // RemoveView only clears the document's side of the link; this clears the view's side,
            // so that GetJob finds nothing afterwards.
            SetDocument(nullptr);
        }
    }
    // Uses the panel and its text, so both windows must exist as long as the view is attached.
    void Refresh()
    {
        FilterDoc* job = GetJob();
        description->SetLabel(job ? job->DescribeResizing() : wxString());
        // The text's width changes with the job: the window around the panel lays out again.
        panel->InvalidateBestSize();
        panel->Layout();
        if (wxWindow* parent = panel->GetParent()) parent->Layout();
    }

    wxPanel* panel;
    wxStaticText* description;
};

// The view interfaces are not wxViews, so the wxView part is held as a member. Deleting the object
// through its interface destroys that member, which detaches it from the batch.
template <class Interface>
class StandInView : public Interface
{
public:
    StandInView(wxWindow* parent, const wxString& title) : view(parent, title) {}
    wxWindow* GetWindow() override { return view.GetPanel(); }
    void AttachBatch(BatchDoc* batch) override { view.Attach(batch); }

protected:
    StandInPanel view;
};

class StandInOriginal : public StandInView<OriginalImageView>
{
public:
    explicit StandInOriginal(wxWindow* parent) : StandInView(parent, Translate(L"Original image")) {}
};

class StandInDestSize : public StandInView<DestSizeView>
{
public:
    explicit StandInDestSize(wxWindow* parent) : StandInView(parent, Translate(L"Destination size")) {}
    void SetSizeUnit(int32_t) override {}
    void SetResolutionUnit(int32_t) override {}
};

class StandInMethod : public StandInView<MethodView>
{
public:
    explicit StandInMethod(wxWindow* parent) : StandInView(parent, Translate(L"Resize method")) {}
    Filter* GetSelectedMethod() override
    {
        // The current job's method, else the default one, as a method panel would show it.
        FilterDoc* job = view.GetJob();
        // The caller deletes the result, so it gets a clone; handing out the job's own method
        // would leave the job with a dangling pointer.
        if (job && job->GetMethod()) return job->GetMethod()->CloneWithSettings();
        return CreateMethod(kDefaultMethod);
    }
};

// The second base declares the setter and getters further down, through which other code can
// supply a selection and read what the calls have recorded.
class StandInNavigator : public StandInView<PreviewNavigator>, public StandInNavigatorState
{
public:
    StandInNavigator(wxWindow* parent, int navWidth, int navHeight, wxWindow* navigationParent)
        : StandInView(parent, Translate(L"Preview"))
    {
        // Without a navigation parent the pointer stays null, which GetNavigationWindow is allowed
        // to return.
        if (navigationParent)
        {
            navigation = new wxPanel(navigationParent, wxID_ANY, wxDefaultPosition, wxSize(navWidth, navHeight),
                                     wxBORDER_THEME, wxS("navigation"));
            // Sizers respect the minimum size, so a layout does not shrink the panel below the
            // requested one.
            navigation->SetMinSize(wxSize(navWidth, navHeight));
        }
    }

    wxWindow* GetNavigationWindow() override { return navigation; }
    void CreateToolWindow(bool) override {}
    void AddExposureControl() override {}
    void CancelRender() override { ++cancels; }
    void StartRender() override { ++starts; }
    void CheckRenderStatus() override { ++checks; }
    void EnableAutoRender(bool on) override { autoRender = on; }
    void SetAutoPreview(bool on) override { autoPreview = on; }
    bool GetAutoPreview() const override { return autoPreview; }
    void UpdateView(bool) override {}
    // Stored one higher to tell the first tool from the initial 0: tool 0 reads back as 1.
    void UseSelectionTool(int32_t n) override { tool = n + 1; }
    void ClearSelection() override { selection = SourceRect(); }
    void CropToSelection(bool extend) override
    {
        // Does nothing without a job or a valid selection. The flag is inverted on the way: extend
        // true reaches Crop as false.
        if (FilterDoc* job = view.GetJob(); job && selection.valid) job->Crop(selection, !extend);
    }
    void FlipHorizontal() override { Edit(&FilterDoc::FlipHorizontal); }
    void FlipVertical() override { Edit(&FilterDoc::FlipVertical); }
    void RotateLeft() override { Edit(&FilterDoc::RotateLeft); }
    void RotateRight() override { Edit(&FilterDoc::RotateRight); }
    void ResetImage() override
    {
        if (FilterDoc* job = view.GetJob()) job->ResetImage();
    }

    // No tool here draws a selection, so this call is what supplies the rectangle for
    // CropToSelection.
    void SetSelection(const SourceRect& rect) override { selection = rect; }
    int32_t GetTool() const override { return tool; }
    int32_t GetCancelCount() const override { return cancels; }
    int32_t GetStartCount() const override { return starts; }
    int32_t GetCheckCount() const override { return checks; }
    bool GetAutoRender() const override { return autoRender; }

private:
    // Shared by the flips and rotations, with the member pointer choosing the edit. Without a job
    // it does nothing; the edit's result is dropped and its view argument is null.
    void Edit(bool (FilterDoc::*edit)(wxView*))
    {
        if (FilterDoc* job = view.GetJob()) (job->*edit)(nullptr);
    }

    wxPanel* navigation = nullptr;
    SourceRect selection;
    int32_t tool = 0;
    int32_t cancels = 0, starts = 0, checks = 0;
    bool autoRender = true;
    bool autoPreview = true;
};

} // namespace

PreviewNavigator* StandInCreatePreviewNavigator(wxWindow* parent, int navWidth, int navHeight,
                                                wxWindow* navigationParent)
{
    return new StandInNavigator(parent, navWidth, navHeight, navigationParent);
}

OriginalImageView* StandInCreateOriginalView(wxWindow* parent, int32_t)
{
    return new StandInOriginal(parent);
}

DestSizeView* StandInCreateDestSizeView(wxWindow* parent, bool)
{
    return new StandInDestSize(parent);
}

MethodView* StandInCreateMethodView(wxWindow* parent)
{
    return new StandInMethod(parent);
}

void StandInShowPreferencesDialog(wxWindow* parent)
{
    wxMessageBox(Translate(L"There are no preferences to set yet."), Translate(L"Preferences"), wxOK | wxCENTRE,
                 parent);
}

void StandInLoadPreferences()
{
    // This default does real work: a table with its own loadPreferences replaces this call as
    // well.
    LoadSaveFormatSettings();
}

void StandInLoadProcessingSettings() {}
