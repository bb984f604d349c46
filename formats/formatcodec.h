// One object per image format, owned by the registry: it names the format and makes the
// decoders and encoders that read and write single files.
#pragma once

#include "zel/zelstring.h"

class FormatDecoder;
class FormatEncoder;

class FormatCodec
{
public:
    FormatCodec() = default;
    FormatCodec(const FormatCodec&) = delete;
    FormatCodec& operator=(const FormatCodec&) = delete;
    virtual ~FormatCodec();

    // Internal codecs (host, printer, in-memory image) stay out of detection, save filters
    // and format lists.
    virtual bool IsInternal() const { return false; }
    virtual String GetDescription() const = 0;
    // New objects owned by the caller, or null when the format cannot be read or written.
    virtual FormatDecoder* CreateDecoder() const = 0;
    virtual FormatEncoder* CreateEncoder() const = 0;
    // Lower-case extensions without dots separated by ";"; the first is the main one.
    virtual String GetExtensions() const = 0;
};
