/*
 * Forwards copying through a replaceable function pointer, so callers depend on no concrete
 * metadata class.
 */
#include "formats/metadata/tcmetadata.h"

MetadataCloneFunc MetadataCloneHook = nullptr;

tcMetadata::~tcMetadata() = default;

tcMetadata* CloneMetadata(const tcMetadata* source)
{
    if (!source || !MetadataCloneHook) return nullptr;
    return MetadataCloneHook(source);
}
