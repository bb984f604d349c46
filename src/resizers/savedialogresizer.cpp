/*
 * Relays a save job's progress and stop to its dialog by direct calls, and its end as a queued
 * event.
 */
#include "src/resizers/savedialogresizer.h"

#include "src/resizers/savedialog.h"

SaveDialogResizer::SaveDialogResizer(SaveDialog* owner) : ResizeSaveBase(true), dialog(owner) {}

bool SaveDialogResizer::IsCacheable(ImageAccessor*, const FloatRect&, ImageAccessor*, const IntRect&)
{
    return false;
}

bool SaveDialogResizer::OnProgress(float progress, float)
{
    dialog->UpdateJobProgress(progress);
    return false;
}

void SaveDialogResizer::OnStopped()
{
    dialog->OnJobStopped();
}

void SaveDialogResizer::OnFinished()
{
    auto* event = new wxCommandEvent(ovEVT_SAVE_JOB_DONE, 0);
    event->SetEventObject(dialog);
    // wxQueueEvent takes ownership of the heap event, so it must not be deleted here.
    wxQueueEvent(dialog, event);
}
