// The main window's view of the resize method: which method the selected job documents use, a
// book with one settings page per registered method, the preset menu behind the "..." button and
// the resize-profiles button. Choosing another page switches every selected document to that
// method; every change is announced to the other views of the batch document.
#pragma once

#include <cstdint>
#include <unordered_map>

#include <wx/choicebk.h>
#include <wx/docview.h>
#include <wx/panel.h>

class Filter;
class FullPanel;
class oxChoicebook;
class oxCollapsiblePane;
class oxFilterDocSelection;
class oxResizeMethodPanel;
class wxButton;
class wxMenu;

// The window ids the method panel's book and preset combos carry.
constexpr int kMethodBookId = 14192;
constexpr int kPresetComboId = 14193;

class oxMethodView : public wxView
{
public:
    explicit oxMethodView(wxWindow* parent);
    ~oxMethodView() override;

    void OnDraw(wxDC*) override {}
    void OnUpdate(wxView* sender, wxObject* hint) override;

    FullPanel* GetPanel() const { return panel; }
    // A new method the caller owns: the default method with its default preset when no page is
    // selected, else the selected page's method with the values its controls show.
    Filter* GetSelectedMethod();
    int GetSelectedMethodIndex() const;
    // Refills every page's preset combo (after the enabled presets changed) and shows the
    // documents again.
    void RefreshPresets();
    oxResizeMethodPanel* GetMethodPanel(int i) const;
    int GetCurrentPage() const { return currentPage; }

    void UpdateFromDocuments(wxObject* sender);
    void ShowMethod(const Filter* method, wxObject* sender);
    void ClearMethod();
    void ShowSettings(bool force);
    Filter* GetSelectedMethodWithSettings();

    // Shows the selection document (null detaches) and follows its updates. The document is left
    // without telling it, since it deletes itself when its last view goes and the batch
    // document belongs to the application.
    void AttachDocument(oxFilterDocSelection* doc);
    // The view's document when it is a selection document, else null.
    oxFilterDocSelection* GetSelectionDocument() const;
    wxWindow* GetParentWindow() const { return parent; }
    // The user chose the book's page: every selected document gets that page's method.
    void ApplySelectedPage();

private:
    void ApplyToDocuments(const Filter* method);
    void RelayoutPanel();

    wxWindow* parent;
    int shownState = -2;
    FullPanel* panel = nullptr;
    int currentPage = -1;
    bool applyingPage = false;
};

class oxChoicebook : public wxChoicebook
{
public:
    oxChoicebook(wxWindow* parent, int id);

    // Selects a page, or no page at all for -1; without notify the page-change handler of the
    // panel leaves the documents alone. Returns the previous selection.
    virtual int SelectPage(int page, bool notify);
    bool IsNotifying() const { return notify; }

protected:
    // Never narrower than the widest page shown so far, so the panel keeps its width while the
    // user switches methods.
    wxSize DoGetBestSize() const override;

private:
    bool notify = true;
    mutable int bestWidth = 0;
    mutable int bestHeight = 0;
};

class FullPanel : public wxPanel
{
public:
    FullPanel(oxMethodView* view, wxWindow* parent);
    ~FullPanel() override;

    oxMethodView* GetView() const { return view; }
    oxChoicebook* GetBook() const { return book; }
    oxCollapsiblePane* GetPane() const { return pane; }
    wxButton* GetPresetButton() const { return presetButton; }
    wxButton* GetProfilesButton() const { return profilesButton; }

    // The preset menu: built by OnPresetButton, which pops it up; BuildPresetMenu alone makes the
    // same menu for the caller to show (null when there is nothing to offer).
    void OnPresetButton(wxCommandEvent& event);
    wxMenu* BuildPresetMenu();
    void AppendPresetItems(const Filter* method, wxMenu* menu, bool check);
    void OnPresetMenu(wxCommandEvent& event);

private:
    void OnPageChanged(wxBookCtrlEvent& event);

    std::unordered_map<int, uint32_t> presetMenuMethods;
    std::unordered_map<int, int> presetMenuPresets;
    wxWindow* parentWindow;
    oxMethodView* view;
    oxCollapsiblePane* pane = nullptr;
    oxChoicebook* book = nullptr;
    wxButton* presetButton = nullptr;
    wxButton* profilesButton = nullptr;

    wxDECLARE_EVENT_TABLE();
};

// The registered method with that four-character code; -1 when none, or for four blanks.
int FindMethodIndexById(uint32_t id);
// A new method of registered index i, with its default preset, or with enabled preset k when k
// is not -1; null when i is no method index.
Filter* CreateMethodWithPreset(int i, int k);
// The method of the first selected document of the current method view; null when there is no
// selection document or nothing is selected.
Filter* GetCurrentDocumentMethod();
// The method view whose panel was built last (one main window at a time); null when none.
oxMethodView* GetCurrentMethodView();
wxButton* GetResizeProfilesButton();

// The question about optimising for the GPU, asked each time the Tessel Max page's method is
// taken from the panel. Tests put a recorder here; null restores the real question.
using GpuOptimizationQuestion = bool (*)(wxWindow* parent);
void SetGpuOptimizationQuestion(GpuOptimizationQuestion question);
