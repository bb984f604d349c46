// Without the printing layer there is no print dialog: printing is unavailable.
#pragma once
#include "vell/services/printservices.h"

bool StandInShowPrintDialog(wxWindow* parent, int32_t pixelWidth, int32_t pixelHeight, ZelImage* preview,
                            PrintResolutionCallback callback, FilterDoc* job, double horizontal, double vertical);
