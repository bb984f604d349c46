// What the Tessel Max AI method needs of the neural subsystem's tiled GPU scaler, which is
// built above the resize core: the default tile size of its network (0 or less when no usable
// GPU exists) and the release of its process-wide tile cache. Each is a setter with a plain
// stand-in as default; the neural subsystem installs the real ones from its start-up call, so
// nothing here links upward.
#pragma once

#include <cstdint>

using ExternalTileSizeQuery = int32_t (*)();
using ExternalCacheRelease = void (*)();
using ExternalFailureCount = int32_t (*)();

// The default tile size of the external scaler's GPU network; the stand-in answers 0.
int32_t GetExternalScalerDefaultTileSize();
// Deletes the external scaler's process-wide tile generator and its image cache; the
// stand-in has none and does nothing.
void ReleaseExternalScalerCache();

// The number of the scaler's network runs that have failed in this process, so that a save
// during which one failed is reported as failed; the stand-in runs nothing and answers 0.
int32_t GetExternalScalerFailureCount();

// Null puts the stand-in back.
void SetExternalTileSizeQuery(ExternalTileSizeQuery query);
void SetExternalCacheRelease(ExternalCacheRelease release);
void SetExternalFailureCount(ExternalFailureCount count);

// The stand-ins: no GPU, nothing cached.
int32_t ExternalTileSizeStandIn();
void ExternalCacheReleaseStandIn();
int32_t ExternalFailureCountStandIn();
