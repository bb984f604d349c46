// The image editor's plug-in interface as this system uses it: entries, selectors, records,
// handle procedures, the basic suite and the suites the plug-ins call. The editor itself is
// outside the system; this header is our own description of its side of the calls, and the
// test host (tools/ov9-host) implements it. Plain C types, so both sides can be built apart.
#pragma once

#include <cstddef>
#include <cstdint>

// Only types and constants: the entries themselves are declared extern "C" by each plug-in.

// Four-character codes: the 32-bit integer whose big-endian bytes are the four characters.
constexpr uint32_t HostCode(const char (&c)[5])
{
    return (uint32_t(uint8_t(c[0])) << 24) | (uint32_t(uint8_t(c[1])) << 16) |
           (uint32_t(uint8_t(c[2])) << 8) | uint32_t(uint8_t(c[3]));
}

typedef int32_t HostErr;
typedef uint32_t HostKey;  // a descriptor key
typedef uint32_t HostType; // a class, enumeration type, value, unit or event

// Error codes. 0 is success; every other value is a failure.
constexpr HostErr kHostNoErr = 0;
constexpr HostErr kHostErrMemory = -108;
constexpr HostErr kHostErrCancelled = -128;
constexpr HostErr kHostErrParam = int32_t(HostCode("Parm"));
constexpr HostErr kHostErrNotImplemented = int32_t(HostCode("!IMP"));
// The host has no suite of that name and version.
constexpr HostErr kHostErrSuiteMissing = int32_t(HostCode("S!Fd"));
// The host cannot give the pixels of the target layer to a filter.
constexpr HostErr kHostErrNoLayerPixels = -25920;
// A filter set its error string; the host shows it.
constexpr HostErr kHostErrFilterMessage = -30904;

// ---- handles --------------------------------------------------------------------------------
// A handle is a pointer to the block's pointer; the block may move while it is unlocked.
typedef char** HostHandle;

struct HostHandleProcs
{
    int16_t version; // 1
    int16_t count;   // number of procedures that follow, 8 or more
    HostHandle (*newProc)(int32_t size);
    void (*disposeProc)(HostHandle h);
    int32_t (*getSizeProc)(HostHandle h);
    HostErr (*setSizeProc)(HostHandle h, int32_t size);
    char* (*lockProc)(HostHandle h, uint8_t moveHigh);
    void (*unlockProc)(HostHandle h);
    void (*recoverSpaceProc)(int32_t size);
    void (*disposeRegularProc)(HostHandle h);
};
constexpr int16_t kHostHandleProcsVersion = 1;
constexpr int16_t kHostHandleProcsCount = 8;

// ---- geometry -------------------------------------------------------------------------------
struct HostRect16
{
    int16_t top, left, bottom, right;
};
struct HostRect32
{
    int32_t top, left, bottom, right;
};
struct HostPoint16
{
    int16_t v, h;
};
struct HostPoint32
{
    int32_t v, h;
};
typedef int32_t HostFixed; // 16.16 fixed point

// ---- basic suite ----------------------------------------------------------------------------
struct HostBasicSuiteProcs
{
    // Non-zero when the host has no such suite; the suite's procedure table goes to *suite.
    HostErr (*AcquireSuite)(const char* name, int32_t version, const void** suite);
    HostErr (*ReleaseSuite)(const char* name, int32_t version);
    // Non-zero when the two texts are the same.
    int32_t (*IsEqual)(const char* a, const char* b);
};

// ---- objects the host owns; the plug-in sees only pointers --------------------------------
struct HostActionDescriptor;
struct HostActionReference;
struct HostActionList;
struct HostZStringObject;
typedef HostZStringObject* HostZString;
typedef void* HostPluginRef;
struct HostChannelPortObject;
typedef HostChannelPortObject* HostChannelPort;

// Value types of descriptor entries (GetType).
constexpr HostType kHostTypeInteger = HostCode("long");
constexpr HostType kHostTypeFloat = HostCode("doub");
constexpr HostType kHostTypeUnitFloat = HostCode("UntF");
constexpr HostType kHostTypeText = HostCode("TEXT");
constexpr HostType kHostTypeBoolean = HostCode("bool");
constexpr HostType kHostTypeList = HostCode("VlLs");
constexpr HostType kHostTypeObject = HostCode("Objc");
constexpr HostType kHostTypeGlobalObject = HostCode("GlbO");
constexpr HostType kHostTypeEnumerated = HostCode("enum");
constexpr HostType kHostTypeReference = HostCode("obj ");
constexpr HostType kHostTypeClass = HostCode("type");
constexpr HostType kHostTypeGlobalClass = HostCode("GlbC");
constexpr HostType kHostTypeAlias = HostCode("alis");
constexpr HostType kHostTypePath = HostCode("Pth ");
constexpr HostType kHostTypeLargeInteger = HostCode("comp");
constexpr HostType kHostTypeRawData = HostCode("tdta");

// Units of unit floats.
constexpr HostType kHostUnitPixels = HostCode("#Pxl");
constexpr HostType kHostUnitPercent = HostCode("#Prc");
constexpr HostType kHostUnitResolution = HostCode("#Rsl");
constexpr HostType kHostUnitNone = HostCode("null");

// Play options.
constexpr int32_t kHostPlayDialog = 1;
constexpr int32_t kHostPlaySilent = 2;

// "df135115-c769-11d0-8079-00c04fd7ec47", version 3
struct HostActionDescriptorProcs
{
    HostErr (*Make)(HostActionDescriptor** descriptor);
    HostErr (*Free)(HostActionDescriptor* descriptor);
    HostErr (*HandleToDescriptor)(HostHandle handle, HostActionDescriptor** descriptor);
    // A new handle holding the descriptor in the host's binary form; the caller disposes of it.
    HostErr (*AsHandle)(HostActionDescriptor* descriptor, HostHandle* handle);
    HostErr (*GetType)(HostActionDescriptor* descriptor, HostKey key, HostType* type);
    HostErr (*HasKey)(HostActionDescriptor* descriptor, HostKey key, uint8_t* has);
    HostErr (*GetCount)(HostActionDescriptor* descriptor, uint32_t* count);
    HostErr (*GetKey)(HostActionDescriptor* descriptor, uint32_t index, HostKey* key);

    HostErr (*PutInteger)(HostActionDescriptor* descriptor, HostKey key, int32_t value);
    HostErr (*PutFloat)(HostActionDescriptor* descriptor, HostKey key, double value);
    HostErr (*PutUnitFloat)(HostActionDescriptor* descriptor, HostKey key, HostType unit, double value);
    HostErr (*PutString)(HostActionDescriptor* descriptor, HostKey key, const char* text);
    HostErr (*PutBoolean)(HostActionDescriptor* descriptor, HostKey key, uint8_t value);
    HostErr (*PutList)(HostActionDescriptor* descriptor, HostKey key, HostActionList* list);
    HostErr (*PutObject)(HostActionDescriptor* descriptor, HostKey key, HostType cls,
                         HostActionDescriptor* value);
    HostErr (*PutGlobalObject)(HostActionDescriptor* descriptor, HostKey key, HostType cls,
                               HostActionDescriptor* value);
    HostErr (*PutEnumerated)(HostActionDescriptor* descriptor, HostKey key, HostType type, HostType value);
    HostErr (*PutReference)(HostActionDescriptor* descriptor, HostKey key, HostActionReference* reference);
    HostErr (*PutClass)(HostActionDescriptor* descriptor, HostKey key, HostType cls);
    HostErr (*PutGlobalClass)(HostActionDescriptor* descriptor, HostKey key, HostType cls);
    HostErr (*PutAlias)(HostActionDescriptor* descriptor, HostKey key, HostHandle alias);
    HostErr (*PutInteger64)(HostActionDescriptor* descriptor, HostKey key, int64_t value);
    HostErr (*PutData)(HostActionDescriptor* descriptor, HostKey key, int32_t length, const void* data);

    HostErr (*GetInteger)(HostActionDescriptor* descriptor, HostKey key, int32_t* value);
    HostErr (*GetFloat)(HostActionDescriptor* descriptor, HostKey key, double* value);
    HostErr (*GetUnitFloat)(HostActionDescriptor* descriptor, HostKey key, HostType* unit, double* value);
    // The byte count without the terminating zero.
    HostErr (*GetStringLength)(HostActionDescriptor* descriptor, HostKey key, uint32_t* length);
    // Copies at most capacity - 1 bytes and a terminating zero.
    HostErr (*GetString)(HostActionDescriptor* descriptor, HostKey key, char* text, uint32_t capacity);
    HostErr (*GetBoolean)(HostActionDescriptor* descriptor, HostKey key, uint8_t* value);
    // Objects, lists, references and aliases come out as new objects the caller frees.
    HostErr (*GetList)(HostActionDescriptor* descriptor, HostKey key, HostActionList** list);
    HostErr (*GetObject)(HostActionDescriptor* descriptor, HostKey key, HostType* cls,
                         HostActionDescriptor** value);
    HostErr (*GetGlobalObject)(HostActionDescriptor* descriptor, HostKey key, HostType* cls,
                               HostActionDescriptor** value);
    HostErr (*GetEnumerated)(HostActionDescriptor* descriptor, HostKey key, HostType* type, HostType* value);
    HostErr (*GetReference)(HostActionDescriptor* descriptor, HostKey key, HostActionReference** reference);
    HostErr (*GetClass)(HostActionDescriptor* descriptor, HostKey key, HostType* cls);
    HostErr (*GetGlobalClass)(HostActionDescriptor* descriptor, HostKey key, HostType* cls);
    HostErr (*GetAlias)(HostActionDescriptor* descriptor, HostKey key, HostHandle* alias);
    HostErr (*GetInteger64)(HostActionDescriptor* descriptor, HostKey key, int64_t* value);
    HostErr (*GetDataLength)(HostActionDescriptor* descriptor, HostKey key, int32_t* length);
    HostErr (*GetData)(HostActionDescriptor* descriptor, HostKey key, void* data);
};

typedef HostErr (*HostSuspendedProc)(void* data);

// "bc1e4d70-f953-11d0-8d9f-00c04fd5f7ee", version 3
struct HostActionControlProcs
{
    // *result receives a new descriptor (or null) that the caller frees.
    HostErr (*Play)(HostActionDescriptor** result, HostType event, HostActionDescriptor* descriptor,
                    int32_t options);
    HostErr (*Get)(HostActionDescriptor** result, HostActionReference* reference);
    HostErr (*StringIDToTypeID)(const char* stringID, HostType* typeID);
    // Runs the procedure with the data as one history step of the given name.
    HostErr (*SuspendHistory)(HostActionReference* document, HostSuspendedProc proc, void* data,
                              HostZString name);
};

// "df135117-c769-11d0-8079-00c04fd7ec47", version 2
struct HostActionReferenceProcs
{
    HostErr (*Make)(HostActionReference** reference);
    HostErr (*Free)(HostActionReference* reference);
    HostErr (*PutIndex)(HostActionReference* reference, HostType cls, uint32_t index);
    HostErr (*PutEnumerated)(HostActionReference* reference, HostType cls, HostType type, HostType value);
    HostErr (*PutProperty)(HostActionReference* reference, HostType cls, HostKey key);
};

// "df135116-c769-11d0-8079-00c04fd7ec47", version 2
struct HostActionListProcs
{
    HostErr (*Make)(HostActionList** list);
    HostErr (*Free)(HostActionList* list);
    HostErr (*PutReference)(HostActionList* list, HostActionReference* reference);
    HostErr (*GetCount)(HostActionList* list, uint32_t* count);
};

// "Photoshop UIHooks Suite for Plug-ins", version 1
struct HostUIHooksProcs
{
    // A new ZString with the plug-in's display name; the caller releases it.
    HostErr (*GetPluginName)(HostPluginRef plugin, HostZString* name);
};

// "AS ZString Suite", version 1; ZStrings hold UTF-16 text.
struct HostZStringProcs
{
    // The bytes are taken as UTF-8.
    HostErr (*MakeFromCString)(const char* text, uint32_t length, HostZString* zstring);
    // The number of UTF-16 units of the text with its terminating zero.
    HostErr (*LengthAsUnicodeCString)(HostZString zstring, uint32_t* length);
    // Writes the text and a terminating zero; 'Parm' when capacity (in units) is too small.
    HostErr (*AsUnicodeCString)(HostZString zstring, uint16_t* buffer, uint32_t capacity);
    HostErr (*Release)(HostZString zstring);
};

// A block of pixel memory a channel port reads into.
struct HostPixelMemoryDesc
{
    void* data;
    int32_t rowBits;
    int32_t colBits;
    int32_t bitOffset;
    int32_t depth;
};

// "Photoshop ChannelPorts Suite for Plug-ins", version 3
struct HostChannelPortsProcs
{
    HostErr (*CanRead)(HostChannelPort port, uint8_t* canRead);
    HostErr (*ReadPixelsFromLevel)(HostChannelPort port, int32_t level, const HostRect32* rect,
                                   const HostPixelMemoryDesc* destination);
};

// "Photoshop Property Suite for Plug-ins", version 1
struct HostPropertyProcs
{
    // A simple value goes to *simple, a complex one to *complex as a new handle the caller disposes of.
    HostErr (*GetProperty)(uint32_t signature, HostKey key, int32_t index, intptr_t* simple,
                           HostHandle* complex);
};

// "Ornaxo Shared Band Suite", version 1: memory that the host and the filters it runs see at the
// same address, also when a filter runs in a process of its own, so that a band of rows can be
// handed over by its address. A host may offer none (Allocate gives null).
struct HostSharedBandProcs
{
    // A buffer of size bytes there, or null when the host has none that large. There is one
    // such buffer: it stays valid, and its bytes as written, until the next Allocate.
    void* (*Allocate)(uint32_t size);
    // 1 when [data, data + size) lies wholly in that memory.
    uint8_t (*Holds)(const void* data, uint64_t size);
};

// Suite names and versions.
#define HOST_SUITE_ACTION_DESCRIPTOR "df135115-c769-11d0-8079-00c04fd7ec47"
#define HOST_SUITE_ACTION_CONTROL "bc1e4d70-f953-11d0-8d9f-00c04fd5f7ee"
#define HOST_SUITE_ACTION_REFERENCE "df135117-c769-11d0-8079-00c04fd7ec47"
#define HOST_SUITE_ACTION_LIST "df135116-c769-11d0-8079-00c04fd7ec47"
#define HOST_SUITE_UIHOOKS "Photoshop UIHooks Suite for Plug-ins"
#define HOST_SUITE_ZSTRING "AS ZString Suite"
#define HOST_SUITE_CHANNEL_PORTS "Photoshop ChannelPorts Suite for Plug-ins"
#define HOST_SUITE_PROPERTY "Photoshop Property Suite for Plug-ins"
#define HOST_SUITE_SHARED_BAND "Ornaxo Shared Band Suite"

// ---- automation entry -----------------------------------------------------------------------
#define HOST_CALLER_HOST "PS Photoshop"
#define HOST_CALLER_INTERFACE "SP Interface"
#define HOST_SELECTOR_DO_IT "Do It"
#define HOST_SELECTOR_ABOUT "About"

struct HostActionParameters
{
    int32_t playInfo; // kHostPlayDialog or kHostPlaySilent
    int32_t recordInfo;
    HostActionDescriptor* descriptor; // owned by the host; a plug-in may replace it
};

struct HostMessageHeader
{
    HostPluginRef self;
    const HostBasicSuiteProcs* basic;
};

struct HostAutomationMessage
{
    HostMessageHeader header;
    HostActionParameters* actionParameters;
};

typedef int32_t (*HostAutomationEntry)(const char* caller, const char* selector, void* message);

// ---- export and filter entries --------------------------------------------------------------
// Both are PluginMain (selector, record, data handle, result).
typedef void (*HostPluginEntry)(int16_t selector, void* record, HostHandle* data, int16_t* result);

constexpr int16_t kHostSelectorAbout = 0;
constexpr int16_t kHostExportStart = 1;
constexpr int16_t kHostExportContinue = 2;
constexpr int16_t kHostExportFinish = 3;
constexpr int16_t kHostExportPrepare = 4;
constexpr int16_t kHostFilterPrepare = 2;
constexpr int16_t kHostFilterStart = 3;
constexpr int16_t kHostFilterContinue = 4;
constexpr int16_t kHostFilterFinish = 5;

// Image modes.
constexpr int16_t kHostModeGray = 1;
constexpr int16_t kHostModeRGB = 3;
constexpr int16_t kHostModeCMYK = 4;
constexpr int16_t kHostModeLab = 9;
constexpr int16_t kHostModeGray16 = 10;
constexpr int16_t kHostModeRGB48 = 11;
constexpr int16_t kHostModeLab48 = 12;
constexpr int16_t kHostModeCMYK64 = 13;
constexpr int16_t kHostModeRGB96 = 16;
constexpr int16_t kHostModeGray32 = 17;

struct HostAboutRecord
{
    const HostBasicSuiteProcs* sSPBasic;
    void* platformData;
};

// One channel of the document information; lists are linked through next.
struct HostChannelDesc
{
    HostChannelDesc* next;
    HostChannelPort port;
    HostRect32 bounds;
    int32_t depth;
    uint8_t name[256]; // a length byte, then the bytes
};

struct HostDocumentInfo
{
    int16_t imageMode;
    int32_t depth;
    HostChannelDesc* mergedCompositeChannels;
    HostChannelDesc* mergedTransparency;
    HostChannelDesc* alphaChannels;
};

struct HostDescriptorParameters
{
    int16_t version;
    int16_t playInfo;
    int16_t recordInfo;
    HostHandle descriptor; // the descriptor in the host's binary form (AsHandle)
};

// Colour-services request: convert one colour between the host's colour spaces.
constexpr int16_t kHostColourConvert = 1;
constexpr int16_t kHostColourSpaceRGB = 0;
constexpr int16_t kHostColourSpaceHSB = 1;
constexpr int16_t kHostColourSpaceCMYK = 2;
constexpr int16_t kHostColourSpaceLab = 3;
constexpr int16_t kHostColourSpaceGray = 4;

struct HostColourServicesInfo
{
    int32_t infoSize; // 56
    int16_t selector;
    int16_t sourceSpace;
    int16_t resultSpace;
    uint8_t resultGamutInfoValid;
    uint8_t resultInGamut;
    void* reservedSourceSpaceInfo;
    void* reservedResultSpaceInfo;
    int16_t colourComponents[4];
    void* reserved;
    void* selectorParameter;
};
static_assert(sizeof(HostColourServicesInfo) == 56, "the colour-services request is 56 bytes");

struct HostBigDocument
{
    int32_t PluginUsing32BitCoordinates;
    HostPoint32 imageSize32;
    HostRect32 inRect32;
    HostRect32 outRect32;
    HostRect32 maskRect32;
    HostPoint32 wholeSize32;
};

struct HostFilterRecord
{
    int32_t maxSpace;
    HostDescriptorParameters* descriptorParameters;
    HostHandleProcs* handleProcs;
    const HostBasicSuiteProcs* sSPBasic;
    HostErr (*advanceState)(void);
    HostErr (*colourServices)(HostColourServicesInfo* info);

    HostRect16 inRect;
    int16_t inLoPlane, inHiPlane;
    void* inData;
    int32_t inRowBytes;
    int32_t inColumnBytes;

    HostRect16 outRect;
    int16_t outLoPlane, outHiPlane;
    void* outData;
    int32_t outRowBytes;
    int32_t outColumnBytes;

    HostRect16 maskRect;

    int16_t planes;
    HostPoint16 imageSize;
    HostPoint16 wholeSize;
    int16_t imageMode;
    int16_t depth;
    HostFixed imageHRes;
    HostFixed imageVRes;
    HostDocumentInfo* documentInfo;

    HostHandle iCCprofileData;
    int32_t iCCprofileSize;
    int32_t canUseICCProfiles;

    uint8_t* errorString; // 256 bytes: a length byte, then the bytes
    HostBigDocument* bigDocumentData;
};

struct HostExportRecord
{
    int32_t maxData;
    int16_t imageMode;
    HostPoint16 imageSize;
    int16_t depth;
    int16_t planes;
    HostFixed imageHRes;
    HostFixed imageVRes;
    HostRect16 theRect;
    int16_t loPlane, hiPlane;
    void* data;
    int32_t rowBytes;
    uint8_t (*abortProc)(void);
    HostErr (*advanceState)(void);
    HostHandleProcs* handleProcs;
    HostDocumentInfo* documentInfo;
    const HostBasicSuiteProcs* sSPBasic;
    HostHandle iCCprofileData;
    int32_t iCCprofileSize;
    int32_t canUseICCProfiles;
    uint8_t HostSupports32BitCoordinates;
    uint8_t PluginUsing32BitCoordinates;
    HostPoint32 imageSize32;
    HostRect32 theRect32;
    uint8_t documentName[256]; // a length byte, then the bytes
};
