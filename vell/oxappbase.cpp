/*
 * Deletes the held document manager on replacement and destruction, and makes one when
 * EnsureDocManager finds none.
 */
#include "vell/oxappbase.h"

#include "common/jobs/jobservices.h"
#include "vell/oxdocmanager.h"

oxAppBase::~oxAppBase()
{
    SetDocManager(nullptr);
}

void oxAppBase::SetDocManager(oxDocManager* manager)
{
    // Setting the manager already held would otherwise delete it and keep its dangling pointer.
    if (manager == docManager) return;
    delete docManager;
    docManager = manager;
}

oxDocManager* oxAppBase::EnsureDocManager()
{
    if (!docManager) docManager = NewDocManager();
    return docManager;
}

void oxAppBase::RegisterResizeMethods(oxAppBase*, wxConfigBase*)
{
    ::RegisterResizeMethods();
}
