// The print dialog: the user sets the printer, the paper, the margins, the overlap and the
// position of the image and sees on the page preview how the image falls on the pages. It
// changes only the current printer's settings; printing itself is the job's.
#pragma once

#include <cstdint>

#include "libs/printsys/printdialogbase.h"
#include "vell/services/printservices.h"
#include "zel/zelgeometry.h"

class ZelImage;

class tcPrintDialog : public PrintDialogBase
{
public:
    // With offsetSection the user may place the image instead of centring it.
    tcPrintDialog(wxWindow* parent, bool offsetSection);

    // The output size in pixels, its resolution in pixels per inch and the preview's image;
    // the image starts centred.
    void SetUp(int32_t width, int32_t height, int32_t resolutionX, int32_t resolutionY, const ZelImage* preview);
    // What "Adjust Resize Resolution" calls: the job's output resolution becomes the printer's.
    void SetResizeResolutionCallback(PrintResolutionCallback callback, FilterDoc* context);
    // Shows the current printer's settings, correcting its margins first.
    void UpdateControls();

    IntPoint GetImageResolution() const { return imageResolution; }

protected:
    void OnPrinterSetup(wxCommandEvent& event) override;
    void OnPageSetup(wxCommandEvent& event) override;
    void OnAdjustResolution(wxCommandEvent& event) override;
    void OnIgnoreMargins(wxCommandEvent& event) override;
    void OnOverlapPages(wxCommandEvent& event) override;
    void OnOffsetChoice(wxCommandEvent& event) override;
    void OnCenterHorizontal(wxCommandEvent& event) override;
    void OnCenterVertical(wxCommandEvent& event) override;

private:
    void OnUnitChoice(wxCommandEvent& event);
    void OnOffsetChanged(wxCommandEvent& event);
    bool IsCentered() const;
    // Both offsets back to centred, when the choice says centred.
    void CentreWhenCentered();
    // What every change ends with: the controls, the preview's layout, the controls again.
    void Refit();

    PrintResolutionCallback callback = nullptr;
    FilterDoc* callbackContext = nullptr;
    IntPoint imageResolution{0, 0};
};
