// The print dialog of the printing layer, installed at its start-up. Without it printing is
// unavailable: the stand-in says so in the log and answers false.
#pragma once
#include <cstdint>

class FilterDoc;
class ZelImage;
class wxWindow;

// Called with a resolution in pixels per inch; gives the output size in pixels it leads to.
using PrintResolutionCallback = void (*)(FilterDoc* job, double horizontal, double vertical, int32_t* width,
                                         int32_t* height);
using PrintDialogFunction = bool (*)(wxWindow* parent, int32_t pixelWidth, int32_t pixelHeight, ZelImage* preview,
                                     PrintResolutionCallback callback, FilterDoc* job, double horizontal,
                                     double vertical);

bool ShowPrintDialog(wxWindow* parent, int32_t pixelWidth, int32_t pixelHeight, ZelImage* preview,
                     PrintResolutionCallback callback, FilterDoc* job, double horizontal, double vertical);
// Null puts the stand-in back.
void SetPrintDialogFunction(PrintDialogFunction function);
