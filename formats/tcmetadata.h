// Exif, IPTC, XMP and the comment of a source, carried to the output. The image information
// owns one and copies it through CloneMetadata; the metadata bridge supplies the real
// implementation and installs its clone function in MetadataCloneHook.
#pragma once

class tcMetadata
{
public:
    virtual ~tcMetadata();
};

using MetadataCloneFunc = tcMetadata* (*)(const tcMetadata* source);
extern MetadataCloneFunc MetadataCloneHook;

// A new copy owned by the caller; null for null, and null while no bridge is installed.
tcMetadata* CloneMetadata(const tcMetadata* source);
