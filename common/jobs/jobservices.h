// Start-up and shut-down of what a headless job run needs, in the order the application uses:
// the pixel limit, the size presets, the codecs, the resize methods, the unit category of the
// size controls, and the job options of the application's command-line parser.
#pragma once

// Registers the resize methods built into this program, in their fixed order.
void RegisterResizeMethods();

void InitJobServices();
void ShutdownJobServices();
