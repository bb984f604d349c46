// The in-process Real-ESRGAN runner: an argument list in the form of the runner's command line
// (see BuildRealEsrganArguments), the source read through an accessor, the enlargement written
// through another. A run sets the GPU up, loads the model from the model archive and passes the
// image through a load thread, processing threads (one or more per GPU) and save threads that
// meet in two task queues.
#pragma once

#include "zel/zelgeometry.h"
#include "zel/zelstring.h"

#include <atomic>
#include <cstdint>

class ImageAccessor;
class ZelImage;

// Called after every tile with the caller's target and the fraction of tiles done; true asks
// the run to stop.
using RealEsrganProgressCallback = bool (*)(void* target, float fraction);

// What the entry, the option parser and the threads share.
struct RealEsrganCall
{
    IntRect area;
    ImageAccessor* source = nullptr;
    ImageAccessor* destination = nullptr;
    void* progressTarget = nullptr;
    int32_t scale = 4;
    int32_t loadJobs = 1;
    int32_t tileSize = 0;
    int32_t overlap = 0;
    // Set by a stage that could not do its part (no memory for the image, a failed tile run),
    // so that the run reports the failure instead of an unwritten result.
    std::atomic<bool> failed{false};
};

// The destination must already have the enlarged size (with an overlap, the tile layout's
// size: scale * (width + overlap * (ceil(width / (tile - overlap)) - 1)) per side).
bool RunRealEsrganOnImages(const Strings& arguments, ZelImage* source, ZelImage* destination,
                           void* progressTarget, RealEsrganProgressCallback progress);

// True on success. On failure every row of the destination is zeroed and false returned.
// One call at a time in the process: calls wait for each other.
bool RealEsrganMain(const Strings& arguments, const IntRect& area, ImageAccessor* source,
                    ImageAccessor* destination, void* progressTarget, RealEsrganProgressCallback progress);

// argv holds the options alone (no program name), argc of them. 0 on success, -1 on failure.
int RealEsrganRun(int argc, char** argv, RealEsrganCall* call);

// The default tile size for the default GPU by its heap budget (200, 100, 64 or 32), 0 without
// a GPU; worked out once per process.
int GetGpuTileSize();

// For the tile loop: hands the fraction to the current run's callback; true when it asks to
// stop.
bool ReportRealEsrganProgress(float fraction);
