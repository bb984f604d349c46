/*
 * Answers each relevant update by passing the image facts, file size and units of the single
 * selected document to UpdateInfo, or empty facts when there is no such document.
 */
#include "libs/guicontrols/oxoriginalview.h"

#include "common/jobs/filterdoc.h"
#include "common/jobs/oxfilterdocselection.h"
#include "common/jobs/oxupdateviewhint.h"
#include "formats/imageinfo.h"
#include "libs/guicontrols/sizeviewshell.h"
#include "libs/units/units.h"

void oxOriginalView::OnUpdate(wxView*, wxObject* hint)
{
    // Only a hint of this type without bit 2 is ignored; a null hint or one of another type
    // refreshes the view.
    if (auto* h = dynamic_cast<oxUpdateViewHint*>(hint))
        if (!(h->flags & 2)) return;
    auto* selection = dynamic_cast<oxFilterDocSelection*>(GetDocument());
    FilterDoc* doc = selection ? selection->GetSingleDoc() : nullptr;
    if (!doc)
    {
        UpdateInfo(nullptr, 0, true, Units::kNone, Units::kNone);
        return;
    }
    tc::ImageInfo info = doc->GetImage().GetInfo(false);
    // The pixel format shown is the one the document recorded as original, not the one the image
    // reports.
    info.SetPixelFormat(doc->GetOriginalPixelFormat());
    const int64_t fileSize = doc->GetImage().GetFileSize();
    // Both calls below write here, but only the units they return are used.
    double value = 0;
    const int sizeUnit = doc->GetFirstSizeValue(value);
    const int resolutionUnit = doc->GetResolutionValue(value);
    UpdateInfo(&info, fileSize > 0 ? uint64_t(fileSize) : 0, SizeViewShell::ShowByteSizes(), sizeUnit,
               resolutionUnit);
}
