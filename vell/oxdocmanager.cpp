#include "vell/oxdocmanager.h"

#include "common/jobs/resamplejobmain.h"
#include "vell/batchdoc.h"
#include "vell/oxappbase.h"

oxDocManager::oxDocManager() : wxDocManager(0, false)
{
    // The toolkit would close documents once too many are open; a batch may hold any number.
    SetMaxDocsOpen(1000000);
}

oxDocManager::~oxDocManager() = default;

oxDocTemplate::oxDocTemplate(wxDocManager* manager)
    : wxDocTemplate(manager, wxS("Image"), wxS("*.oxb"), wxString(), wxS("oxb"), wxS("Image Doc"),
                    wxS("Image View"), CLASSINFO(ResampleJobMain), nullptr, wxTEMPLATE_VISIBLE)
{
}

oxDocTemplate::~oxDocTemplate() = default;

oxDocManager* NewDocManager()
{
    auto* manager = new oxDocManager;
    // The template registers itself with the manager, which deletes it.
    new oxDocTemplate(manager);
    return manager;
}

FilterDoc* CreateJobDocument(oxAppBase* app, BatchDoc* batch)
{
    if (!app) return nullptr;
    oxDocManager* manager = app->EnsureDocManager();
    wxDocument* made = manager->CreateDocument(wxS("test"), wxDOC_NEW);
    auto* job = dynamic_cast<FilterDoc*>(made);
    if (!job)
    {
        if (made) manager->CloseDocument(made, true);
        return nullptr;
    }
    job->SetFilename(wxString(), false);
    job->SetOwnerDocument(batch);
    return job;
}

void CloseJobDocument(FilterDoc* job)
{
    if (!job) return;
    wxDocManager* manager = job->GetDocumentManager();
    if (manager && manager->GetDocuments().Member(job))
    {
        manager->CloseDocument(job, true);
        // A manager that refused to let it go still must not keep a job its batch gave up.
        if (manager->GetDocuments().Member(job)) delete job;
        return;
    }
    delete job;
}
