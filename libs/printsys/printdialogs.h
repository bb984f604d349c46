// The print system's dialogs as the application opens them: the print dialog for the print
// command, and the toolkit's printer and page setup dialogs, whose choices go into the
// process's print records and a new current printer.
//
// The print dialog has the name and arguments of the shell's print hook, which stands for it
// below the printing layer; the namespace keeps the two apart.
#pragma once

#include <cstdint>

#include "vell/services/printservices.h"

class wxWindow;

namespace Printing
{
// Width and height are the output size in pixels, the resolutions its pixels per inch. True
// when the user accepted; false, with a message, when the printer has no usable page.
bool ShowPrintDialog(wxWindow* parent, int32_t width, int32_t height, ZelImage* preview,
                     PrintResolutionCallback callback, FilterDoc* context, double resolutionX, double resolutionY);
void ShowPrinterSetupDialog(wxWindow* parent);
void ShowPageSetupDialog(wxWindow* parent);
} // namespace Printing

// Puts the print dialog into the shell's print hook, which makes the print command work.
void InstallPrintDialog();
