/*
 * Keeps the resize-method panel and the selected documents in step in both directions. From
 * documents to panel, an update hint or a newly attached document leads to UpdateFromDocuments,
 * which merges the selected documents' settings and passes the result to ShowMethod, or clears the
 * page when their methods differ. From panel to documents, a page change leads to
 * ApplySelectedPage, which builds a method from the page's controls and writes it to the selected
 * documents. The book's notify flag and applyingPage keep the two paths from setting each other
 * off. The free functions reach the live view and button through file-level pointers that the
 * panel's constructor sets.
 */
#include "libs/guicontrols/methodview.h"

#include <cmath>
#include <memory>
#include <set>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/msgdlg.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>

#include "common/filter.h"
#include "common/jobs/filterdoc.h"
#include "common/jobs/oxfilterdocselection.h"
#include "common/jobs/oxupdateviewhint.h"
#include "common/methodregistry.h"
#include "common/oxmethodpreset.h"
#include "libs/gpucheck/gpuoptimization.h"
#include "libs/guicontrols/base/forcerelayout.h"
#include "libs/guicontrols/base/oxcollapsiblepane.h"
#include "libs/guicontrols/methodpresets.h"
#include "libs/guicontrols/oxresizemethodpanel.h"
#include "libs/guicontrols/resizeprofiles.h"
#include "libs/i18n/translate.h"
#include "vell/tesselapp.h"

namespace
{

// One main window at a time: the presets and profiles reach the selection through these.
oxMethodView* s_currentView = nullptr;
// Set by the FullPanel constructor and cleared by its destructor. UpdateFromDocuments enables the
// button only while at least one document is selected.
wxButton* s_profilesButton = nullptr;
// Null means AskGpuOptimization; the choice between the two is made at the moment of asking.
GpuOptimizationQuestion s_gpuQuestion = nullptr;

// Compared with the method finally taken, so a walk through fallbacks that ends at this method
// asks the question too.
constexpr uint32_t kTesselMaxId = MethodCode('t', 's', 'm', 'x');
constexpr uint32_t kNoMethodId = MethodCode(' ', ' ', ' ', ' ');

// Also false without an application object. While it is false, page changes do not touch the
// documents.
bool MainWindowExists()
{
    TesselApp* app = GetTesselApp();
    return app && app->GetMainWindow();
}

wxWindow* TopWindow()
{
    return wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
}

// Equal as numbers; a NaN is never equal, so it shows as mixed.
bool SameValue(float a, float b)
{
    // No tolerance is applied: 0.5 and 0.5001 differ, while 0 and -0 are equal.
    return !std::isnan(a) && !std::isnan(b) && a == b;
}

// Copies by position and stops at the shorter of the two lists. With a preset of 3 entries and a
// method of 5 settings, settings 3 and 4 keep what the method was created with.
void CopyPresetInto(Filter* method, const oxMethodPreset* preset)
{
    for (uint64_t i = 0; i < method->GetCount() && i < preset->GetCount(); ++i)
    {
        method->GetSetting(i)->state = preset->GetSetting(i)->state;
        method->GetSetting(i)->value = preset->GetSetting(i)->value;
    }
}

} // namespace

int FindMethodIndexById(uint32_t id)
{
    // Four blanks stand for no method, so a fallback id of blanks ends the fallback walk instead
    // of matching something.
    if (id == kNoMethodId) return -1;
    const int64_t count = GetMethodCount();
    for (int64_t i = 0; i < count; ++i)
        if (GetMethod(i)->GetId() == id) return int(i);
    return -1;
}

// k counts within the enabled presets, not within all presets, so the same k can mean another
// preset once the enabled set changes. A k outside that list leaves the method as CreateMethod
// made it.
Filter* CreateMethodWithPreset(int i, int k)
{
    if (i < 0 || i >= GetMethodCount()) return nullptr;
    Filter* m = CreateMethod(i);
    if (!m || k == -1) return m;
    const std::vector<oxMethodPreset*> enabled = GetEnabledPresets(m);
    if (k >= 0 && size_t(k) < enabled.size()) CopyPresetInto(m, enabled[size_t(k)]);
    return m;
}

Filter* GetCurrentDocumentMethod()
{
    if (!s_currentView) return nullptr;
    oxFilterDocSelection* doc = s_currentView->GetSelectionDocument();
    // The count is tested first, so the first document is not asked for when the selection is
    // empty.
    if (!doc || doc->GetDocCount() == 0) return nullptr;
    FilterDoc* first = doc->GetFirstDoc();
    return first ? first->GetMethod() : nullptr;
}

oxMethodView* GetCurrentMethodView()
{
    return s_currentView;
}

wxButton* GetResizeProfilesButton()
{
    return s_profilesButton;
}

void SetGpuOptimizationQuestion(GpuOptimizationQuestion question)
{
    s_gpuQuestion = question;
}

// ---------------------------------------------------------------------------------------------

oxChoicebook::oxChoicebook(wxWindow* parent, int id) : wxChoicebook(parent, id)
{
    SetInternalBorder(0);
}

// SetSelection sends its page-change event before it returns, and FullPanel::OnPageChanged reads
// the notify flag during that call. The flag must therefore be set before the selection moves and
// put back to true afterwards, or later choices by the user would be ignored.
int oxChoicebook::SelectPage(int page, bool notifyChange)
{
    notify = notifyChange;
    int old = GetSelection();
    if (page == -1)
    {
        GetChoiceCtrl()->SetSelection(wxNOT_FOUND);
        // GetCurrentPage depends on m_selection, so the page has to be hidden before the selection
        // is cleared on the next line.
        if (wxWindow* shown = GetCurrentPage()) shown->Hide();
        m_selection = wxNOT_FOUND;
    }
    else
    {
        // Selecting the page that is already selected sends no page-change event, whatever the
        // notify flag says.
        old = SetSelection(size_t(page));
        // Coming from no page, the toolkit's choice may still show nothing.
        if (GetChoiceCtrl()->GetSelection() != page) GetChoiceCtrl()->SetSelection(page);
    }
    notify = true;
    return old;
}

// With no page selected the first page stands in, so an emptied book still asks for room. The
// height follows the current page while the width only grows: after pages 220 and then 180 wide,
// the result is still 220 wide but as high as the second page needs.
wxSize oxChoicebook::DoGetBestSize() const
{
    int page = GetSelection();
    if (page == wxNOT_FOUND) page = 0;
    wxSize pageSize;
    if (page >= 0 && size_t(page) < GetPageCount()) pageSize = GetPage(size_t(page))->GetBestSize();
    const wxSize size = CalcSizeFromPage(pageSize);
    if (size.x > bestWidth) bestWidth = size.x;
    bestHeight = size.y;
    const wxSize best(bestWidth, bestHeight);
    // The cached size stays in use until InvalidateBestSize is called, which is why ShowSettings
    // invalidates the page and its ancestors, this book among them, before the relayout.
    CacheBestSize(best);
    return best;
}

// ---------------------------------------------------------------------------------------------

wxBEGIN_EVENT_TABLE(FullPanel, wxPanel)
    EVT_CHOICEBOOK_PAGE_CHANGED(wxID_ANY, FullPanel::OnPageChanged)
wxEND_EVENT_TABLE()

FullPanel::FullPanel(oxMethodView* ownerView, wxWindow* parent)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER),
      parentWindow(parent), view(ownerView)
{
    auto* top = new wxBoxSizer(wxVERTICAL);

    pane = new oxCollapsiblePane(this, wxID_ANY, Translate(L"Resize method"), wxS("ResizeMethod"));
    pane->SetToolTip(Translate(L"Shows or hides resize method settings"));
    pane->GetHeader()->SetToolTip(Translate(L"Shows or hides resize method settings"));
    presetButton = new wxButton(pane, wxID_ANY, wxS("..."), wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    presetButton->SetMinSize(wxSize(30, -1));
    presetButton->SetToolTip(Translate(L"Selects the resize method's pre-customized settings"));
    pane->AddHeaderWindow(presetButton);
    presetButton->Bind(wxEVT_BUTTON, &FullPanel::OnPresetButton, this);

    wxWindow* content = pane->GetPane();
    auto* contentSizer = new wxBoxSizer(wxVERTICAL);
    contentSizer->AddSpacer(4);
    book = new oxChoicebook(content, kMethodBookId);
    book->GetChoiceCtrl()->SetToolTip(Translate(L"Selects the resize method that will be used to resize the image"));
    const int64_t count = GetMethodCount();
    for (int64_t i = 0; i < count; ++i)
    {
        Filter* method = GetMethod(i);
        // Pages are added in registry order, so a page index is also the method's registry index.
        // FindMethodIndexById, GetMethodPanel and currentPage depend on this; a page inserted or
        // left out here would shift them all.
        book->AddPage(new oxResizeMethodPanel(view, book, method), method->GetName(), false);
    }
    // With fewer than two methods there is nothing to choose, so only the settings page is shown.
    if (count < 2) book->GetChoiceCtrl()->Hide();
    contentSizer->Add(book, 0, wxEXPAND);
    content->SetSizer(contentSizer);
    top->Add(pane, 0, wxEXPAND);

    profilesButton = new wxButton(this, wxID_ANY, TranslateLabel(L"Resize Profiles..."));
    auto* profilesRow = new wxBoxSizer(wxHORIZONTAL);
    profilesRow->Add(profilesButton, 0);
    top->Add(profilesRow, 0, wxBOTTOM, 5);
    profilesButton->Bind(wxEVT_BUTTON, &OnResizeProfilesButton);

    // The main window does not exist yet, so the page-change handler leaves this alone.
    if (count > 0) book->SelectPage(int(GetDefaultMethodIndex()), true);

    s_currentView = view;
    s_profilesButton = profilesButton;
    SetSizer(top);
    top->SetSizeHints(this);
    if (parentWindow) ForceRelayout(parentWindow->GetParent());
}

FullPanel::~FullPanel()
{
    // The comparison matters when a newer panel was built before this one goes: the pointer then
    // belongs to the newer panel and must stay.
    if (s_profilesButton == profilesButton) s_profilesButton = nullptr;
}

void FullPanel::OnPageChanged(wxBookCtrlEvent& event)
{
    if (!MainWindowExists()) return;
    // Book events travel up the window tree and the event table accepts every id, so a choicebook
    // inside a page could arrive here too. Silent page changes made by the code are dropped by the
    // second test.
    if (event.GetEventObject() != book || !book->IsNotifying()) return;
    view->ApplySelectedPage();
}

// ---------------------------------------------------------------------------------------------

oxMethodView::oxMethodView(wxWindow* parentWindow) : parent(parentWindow)
{
    panel = new FullPanel(this, parentWindow);
    // The panel's constructor has already selected the default page, so the index is read back
    // from the book. It is -1 when no method is registered.
    currentPage = panel->GetBook()->GetSelection();
    // A value other than 1 lets the first ShowSettings through even without force.
    shownState = -2;
}

oxMethodView::~oxMethodView()
{
    ClearResizeProfiles();
    // Detaching here leaves m_viewDocument null, so the wxView destructor finds no document to
    // remove itself from.
    AttachDocument(nullptr);
    if (s_currentView == this) s_currentView = nullptr;
}

void oxMethodView::AttachDocument(oxFilterDocSelection* doc)
{
    if (m_viewDocument == doc) return;
    // The view is taken straight off the document's list. RemoveView would also call
    // OnChangedViewList, where a document without views deletes itself.
    if (m_viewDocument) m_viewDocument->GetViews().DeleteObject(this);
    m_viewDocument = nullptr;
    if (!doc) return;
    SetDocument(doc);
    // The null sender means the panel only follows the document; no change is announced to the
    // other views.
    UpdateFromDocuments(nullptr);
}

oxFilterDocSelection* oxMethodView::GetSelectionDocument() const
{
    return dynamic_cast<oxFilterDocSelection*>(GetDocument());
}

Filter* oxMethodView::GetSelectedMethod()
{
    // This branch does not check whether the default method is available, so it shows no message
    // and changes no page.
    if (panel->GetBook()->GetSelection() == wxNOT_FOUND) return CreateMethod(GetDefaultMethodIndex());
    return GetSelectedMethodWithSettings();
}

int oxMethodView::GetSelectedMethodIndex() const
{
    const int s = panel->GetBook()->GetSelection();
    return s == wxNOT_FOUND ? -1 : s;
}

oxResizeMethodPanel* oxMethodView::GetMethodPanel(int i) const
{
    oxChoicebook* book = panel->GetBook();
    if (i < 0 || size_t(i) >= book->GetPageCount()) return nullptr;
    // The cast relies on the FullPanel constructor adding nothing but oxResizeMethodPanel pages to
    // the book.
    return static_cast<oxResizeMethodPanel*>(book->GetPage(size_t(i)));
}

// The combos are refilled first because a combo row is an index into the enabled presets. The
// update afterwards lets ShowMethod pick the matching row in the new list.
void oxMethodView::RefreshPresets()
{
    const int64_t count = GetMethodCount();
    for (int64_t i = 0; i < count; ++i)
        if (oxResizeMethodPanel* page = GetMethodPanel(int(i))) FillPresetCombo(page->GetCombo(), GetMethod(i));
    UpdateFromDocuments(nullptr);
}

void oxMethodView::OnUpdate(wxView*, wxObject* hint)
{
    auto* h = dynamic_cast<oxUpdateViewHint*>(hint);
    // A null hint or one of another class refreshes the panel. An oxUpdateViewHint does so only
    // with bit 8 in its flags: 12 passes, 6 does not.
    if (!h || (h->flags & 8)) UpdateFromDocuments(nullptr);
}

// A null sender means show what the documents hold. A non-null one means the panel made the
// change, so the other views are told at the end.
void oxMethodView::UpdateFromDocuments(wxObject* sender)
{
    oxFilterDocSelection* doc = GetSelectionDocument();
    if (!doc) return;
    const int64_t n = doc->GetDocCount();
    if (s_profilesButton && s_profilesButton->IsEnabled() != (n > 0)) s_profilesButton->Enable(n > 0);
    if (n == 0)
    {
        panel->Disable();
        ClearMethod();
        return;
    }
    const Filter* first = doc->GetFirstDoc()->GetMethod();
    if (doc->HaveSameMethod() && first)
    {
        // The mixed marks go into a clone, so the first document's own settings stay as they are.
        std::unique_ptr<Filter> copy(first->CloneWithSettings());
        for (uint64_t i = 0; i < copy->GetCount(); ++i)
            for (int64_t d = 1; d < n; ++d)
            {
                // Each setting is compared with the first document's value. For values 10, 10 and
                // 12 the third document differs, so the setting is marked mixed while the copy
                // keeps the value 10. A document without a method is passed over.
                const Filter* other = doc->GetDoc(d)->GetMethod();
                if (other && !SameValue(other->GetValue(int64_t(i)), first->GetValue(int64_t(i))))
                {
                    copy->GetSetting(i)->state = oxMethodSettingValue::kMixed;
                    break;
                }
            }
        ShowMethod(copy.get(), sender);
    }
    else
        ClearMethod();
    if (sender)
    {
        oxUpdateViewHint hint(0x20008, 6, true);
        // Passing this view as the sender makes UpdateAllViews leave it out, since it has just
        // been refreshed.
        doc->UpdateAllViews(this, &hint);
    }
}

// Brings the book, the preset row and the controls in line with the given method. A method that is
// not registered leaves the panel unchanged.
void oxMethodView::ShowMethod(const Filter* method, wxObject* sender)
{
    if (!method) return;
    const int idx = FindMethodIndexById(method->GetId());
    if (idx == -1) return;
    oxResizeMethodPanel* page = GetMethodPanel(idx);
    panel->Enable();
    page->Enable();
    if (idx != currentPage)
    {
        // Without a sender the page changes silently, so showing a document's method does not
        // write it back to the documents. After the user chose a page, the book is already there
        // and only currentPage has to catch up.
        panel->GetBook()->SelectPage(idx, sender != nullptr);
        currentPage = idx;
        // Forced because shownState may still be 1 from the page shown before.
        ShowSettings(true);
    }
    const std::vector<oxMethodPreset*> all = GetAllPresets(method);
    if (all.empty())
    {
        SelectPreset(this, -1);
        return;
    }
    const std::vector<oxMethodPreset*> enabled = GetEnabledPresets(method);
    const int n = int(enabled.size());
    int match = -1;
    // The last enabled preset is the row taken when no earlier one equals the method, so it is not
    // compared. With 4 enabled presets, rows 0 to 2 are tried and row 3 is the fallback; with none
    // enabled the result is -1.
    for (int k = 0; k + 1 < n && match == -1; ++k)
        if (enabled[size_t(k)]->IsEqual(*method)) match = k;
    SelectPreset(this, match != -1 ? match : n - 1);

    // Holds the state of the latest switch, which governs the sliders and checks after it. At 1
    // they show their own state; otherwise they get state 0 but keep their value. A group entry
    // sets it back to 1, so a switch does not reach past the next group.
    int32_t group = 1;
    for (uint64_t i = 0; i < method->GetCount(); ++i)
    {
        TriStateContainer* control = page->GetControl(int64_t(i));
        if (!control || !control->GetInfo()) continue;
        const oxMethodSettingValue* v = method->GetSetting(i);
        switch (control->GetInfo()->type)
        {
        case FilterSettingInfo::kSlider:
        case FilterSettingInfo::kCheck:
            control->Set(group == 1 ? v->state : 0, v->value);
            break;
        case FilterSettingInfo::kSwitch:
            group = v->state;
            // Only the state of a switch comes from the method; the control keeps the value it
            // already has.
            control->Set(group, control->GetValue());
            break;
        case FilterSettingInfo::kGroup:
            group = 1;
            break;
        default:
            break;
        }
    }
}

void oxMethodView::ClearMethod()
{
    if (oxResizeMethodPanel* page = GetMethodPanel(currentPage))
    {
        page->Disable();
        page->Hide();
    }
    // Selecting no page sends no page-change event, so the documents keep their methods even
    // though notify is true here.
    panel->GetBook()->SelectPage(-1, true);
    // Since -1 matches no method index, the next ShowMethod selects its page again and shows the
    // settings, even if it is the same page as before.
    currentPage = -1;
    RelayoutPanel();
}

void oxMethodView::RelayoutPanel()
{
    // The panel's minimum size was taken from its sizer when it was built, before any page
    // showed its settings; left alone it would hold the column of the main window at that
    // width, so it is taken again from what the panel holds now.
    panel->InvalidateBestSize();
    if (wxSizer* sizer = panel->GetSizer())
    {
        panel->SetMinSize(wxDefaultSize);
        sizer->SetSizeHints(panel);
    }
    wxWindow* column = panel->GetParent();
    ForceRelayout(column ? column->GetParent() : nullptr);
    // A scrolling column that kept its width is not resized by the relayout above, so its
    // scrolled area is fitted to the new height here.
    if (auto* scrolled = dynamic_cast<wxScrolledWindow*>(column)) scrolled->FitInside();
}

void oxMethodView::ShowSettings(bool force)
{
    if ((shownState == 1 && !force) || currentPage == -1) return;
    oxResizeMethodPanel* page = GetMethodPanel(currentPage);
    if (!page) return;
    // Each ancestor may hold a cached best size from before the settings showed, so all are
    // invalidated up to the top-level window.
    for (wxWindow* w = page; w; w = w->GetParent())
    {
        w->InvalidateBestSize();
        if (w->IsTopLevel()) break;
    }
    if (wxSizer* sizer = page->GetSizer())
        if (!sizer->IsShown(page->GetSettingsSizer())) sizer->Show(page->GetSettingsSizer(), true);
    shownState = 1;
    RelayoutPanel();
}

// First settles on a method that can run, then fills it from that page's controls, and last passes
// it to the documents if the page had to change. The caller owns the result, which is null when no
// method is available.
Filter* oxMethodView::GetSelectedMethodWithSettings()
{
    oxChoicebook* book = panel->GetBook();
    const int startPage = book->GetSelection();
    int idx = startPage;
    Filter* m = CreateMethodWithPreset(idx, -1);
    // Each unavailable method names another to use instead; the walk ends at an unknown name,
    // at one already tried (a cycle) or with no method, and then takes the first method that
    // can run. Pages change silently here; the documents get the method at the end.
    std::set<int> tried;
    while (m && !m->IsAvailable())
    {
        tried.insert(idx);
        wxMessageBox(m->GetUnavailableMessage(), wxS("Message"), wxOK | wxCENTRE | wxICON_INFORMATION, TopWindow());
        const int fallback = FindMethodIndexById(m->GetFallbackId());
        delete m;
        m = nullptr;
        // m is already deleted and null here, so leaving the loop starts the search below. If A
        // names B and B names A, the user sees one message for each, then A is found in tried and
        // the walk ends.
        if (fallback == -1 || tried.count(fallback)) break;
        book->SelectPage(fallback, false);
        idx = book->GetSelection();
        m = CreateMethodWithPreset(idx, -1);
    }
    if (!m)
    {
        const int64_t count = GetMethodCount();
        for (int64_t i = 0; i < count && !m; ++i)
        {
            // Registry order decides which available method is taken.
            if (!GetMethod(i)->IsAvailable()) continue;
            idx = int(i);
            if (book->GetSelection() != idx) book->SelectPage(idx, false);
            m = CreateMethodWithPreset(idx, -1);
        }
        if (!m) return nullptr;
    }
    if (GetMethod(idx)->GetId() == kTesselMaxId)
    {
        GpuOptimizationQuestion ask = s_gpuQuestion ? s_gpuQuestion : &AskGpuOptimization;
        ask(TopWindow());
    }
    oxResizeMethodPanel* page = GetMethodPanel(idx);
    const oxMethodPreset* chosen = nullptr;
    if (page)
    {
        const std::vector<oxMethodPreset*> enabled = GetEnabledPresets(m);
        const int row = page->GetCombo()->GetSelection();
        // The row is valid only against the enabled presets, the same list ShowMethod uses to pick
        // it.
        if (row >= 0 && size_t(row) < enabled.size()) chosen = enabled[size_t(row)];
    }
    for (uint64_t i = 0; i < m->GetCount(); ++i)
    {
        // Settings with a control take what the control shows. Those past the page's last control
        // come from the chosen preset, and without one they keep the values from creation.
        if (page && int64_t(i) < page->GetControlCount())
        {
            const TriStateContainer* control = page->GetControl(int64_t(i));
            if (!control || !control->GetInfo()) continue;
            const int32_t type = control->GetInfo()->type;
            if (type == FilterSettingInfo::kSwitch || type == FilterSettingInfo::kSlider ||
                type == FilterSettingInfo::kCheck)
            {
                m->GetSetting(i)->state = control->GetState();
                m->GetSetting(i)->value = control->GetValue();
            }
        }
        else if (chosen && i < chosen->GetCount())
        {
            m->GetSetting(i)->state = chosen->GetSetting(i)->state;
            m->GetSetting(i)->value = chosen->GetSetting(i)->value;
        }
    }
    // Another page was taken: the selected documents follow it, as they do when the user
    // chooses a page (unless that choice is what asked).
    if (idx != startPage && !applyingPage && MainWindowExists()) ApplyToDocuments(m);
    return m;
}

// The caller still owns the method, and ApplySelectedPage destroys it right afterwards, so a
// document must not keep this pointer.
void oxMethodView::ApplyToDocuments(const Filter* method)
{
    oxFilterDocSelection* doc = GetSelectionDocument();
    if (!doc || !method) return;
    const int64_t n = doc->GetDocCount();
    for (int64_t i = 0; i < n; ++i)
        doc->GetDoc(i)->SetMethodSettings(method);
    doc->Modify(true);
    // The book serves as a non-null sender, which makes UpdateFromDocuments announce the change to
    // the other views.
    UpdateFromDocuments(panel->GetBook());
}

void oxMethodView::ApplySelectedPage()
{
    // Returning here also avoids the messages and the GPU question when there is no document to
    // change.
    if (!GetSelectionDocument()) return;
    // While this is set, GetSelectedMethodWithSettings leaves the documents alone after a
    // fallback, so they are written once, by the call below.
    applyingPage = true;
    std::unique_ptr<Filter> m(GetSelectedMethodWithSettings());
    applyingPage = false;
    if (m) ApplyToDocuments(m.get());
}
