// The global list of codecs in registration order (also the order of detection, of the save
// filter and of the output-format list), lookups by content and by extension, the choice of
// an encoder's pixel format and whole-image loading.
#pragma once

#include <cstdint>

#include <wx/string.h>

#include "formats/formatcodec.h"
#include "formats/formatdecoder.h"
#include "formats/formatencoder.h"
#include "zel/zelstring.h"

class ZelFile;
class ZelImage;

using CodecFactory = FormatCodec* (*)();

// Appends the codec made by the factory; the registry owns it from then on.
void RegisterCodec(CodecFactory factory);
// Deletes every codec, last registered first, and empties the registry.
void UnregisterAllCodecs();
uint32_t GetCodecCount();
FormatCodec* GetCodec(uint32_t index);

// The extension list split at ";" (an empty list gives one empty entry).
Strings GetCodecExtensions(const FormatCodec& codec);
// The first codec, internal ones included, listing the text (ASCII case ignored).
FormatCodec* FindCodecByExtension(const char* text);
FormatDecoder* CreateDecoderForFile(FormatCodec* codec, ZelFile* file);
FormatEncoder* CreateEncoderForExtension(const char* key);
bool CodecCanWrite(const FormatCodec& codec);
bool CodecCanRead(const FormatCodec& codec);
bool FormatSupportsLargeImages(const String& key);

// The codec of a file by content; the file position is unchanged afterwards.
FormatCodec* DetectCodec(ZelFile* file);
FormatDecoder* DetectDecoder(ZelFile* file);
// Header information without rows; an empty format name detects by content.
bool ReadImageInfo(ZelFile* file, tc::ImageInfo& out, int mode, const String& formatName);

// The entry of the list that holds the source format best.
PixelFormat FindBestPixelFormat(const PixelFormat* list, uint32_t count, const PixelFormat& source);
// The cost of writing a source format as a candidate format; lower is better.
uint32_t PixelFormatCost(const PixelFormat& source, const PixelFormat& candidate);

// The file-type filter of the save dialog over the writable, non-internal codecs.
wxString BuildSaveFileFilter(bool withPatterns);
String GetSaveFilterExtension(int index);
int GetSaveFilterIndex(const String& extension);

// A whole image decoded into a new ZelImage owned by the caller; type 0 keeps the file's
// own format. Null when no codec reads the file.
ZelImage* LoadImageFromFile(ZelFile* file, const PixelFormat& format);
ZelImage* LoadImageFromMemory(const void* data, int size, const PixelFormat& format);

// Valid while the toolkit string lives and is not changed.
const char* WxStringToCString(const wxString& text);
