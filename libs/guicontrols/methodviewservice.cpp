#include "libs/guicontrols/methodviewservice.h"

#include "common/filter.h"
#include "libs/guicontrols/methodview.h"
#include "vell/batchdoc.h"
#include "vell/services/uiservices.h"

namespace
{

// The main window's side of the view: the panel to lay out, the batch to follow, the method
// for new jobs. Deleting it deletes the view; the panel goes with the main window's windows.
class ShellMethodView : public MethodView
{
public:
    explicit ShellMethodView(wxWindow* parent) : view(new oxMethodView(parent)) {}
    ~ShellMethodView() override { delete view; }
    ShellMethodView(const ShellMethodView&) = delete;
    ShellMethodView& operator=(const ShellMethodView&) = delete;

    wxWindow* GetWindow() override { return view->GetPanel(); }
    void AttachBatch(BatchDoc* batch) override { view->AttachDocument(batch); }
    Filter* GetSelectedMethod() override { return view->GetSelectedMethod(); }

private:
    oxMethodView* view;
};

MethodView* CreateShellMethodView(wxWindow* parent)
{
    return new ShellMethodView(parent);
}

} // namespace

void InstallMethodView()
{
    UiServices services = GetUiServices();
    services.createMethodView = &CreateShellMethodView;
    SetUiServices(&services);
}
