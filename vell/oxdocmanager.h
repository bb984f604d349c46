// The document manager of the job documents, with its one template, and the making of a new
// job document for a batch.
#pragma once
#include <wx/docview.h>

class BatchDoc;
class FilterDoc;
class oxAppBase;

class oxDocManager : public wxDocManager
{
public:
    oxDocManager();
    ~oxDocManager() override;
};

class oxDocTemplate : public wxDocTemplate
{
public:
    explicit oxDocTemplate(wxDocManager* manager);
    ~oxDocTemplate() override;
};

// A new manager with its template registered.
oxDocManager* NewDocManager();

// A new job document that the batch owns once it is added; the manager is made on first use.
FilterDoc* CreateJobDocument(oxAppBase* app, BatchDoc* batch);

// Disposes of a job: through the manager that made it (forced), else directly.
void CloseJobDocument(FilterDoc* job);
