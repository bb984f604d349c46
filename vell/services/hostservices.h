// What the application needs of the host it runs in: whether it is an automation run, the
// host document's layers and channels while a run builds its layer jobs, and the recorded
// action parameters. The host interface installs its own at start-up; until then (and in a
// standalone run) there is no host: no automation, no host data, nothing recorded.
#pragma once
#include <cstdint>
#include <wx/string.h>

class FilterDoc;
class FormatCodec;

// The host document's state as the layer jobs read it. The host's own record implements it.
class AutomationData
{
public:
    virtual ~AutomationData() = default;
    virtual bool HasBackgroundLayer() const = 0;
    // The layers besides the background layer.
    virtual int32_t GetLayerCount() const = 0;
    // The channel list, in the host's order; the alpha flag is 1, 0 or -1 for unknown.
    virtual int32_t GetChannelCount() const = 0;
    virtual int32_t GetChannelAlpha(int32_t channel) const = 0;
    virtual void ComputeHostGeometry(double widthScale, double heightScale, double resolution) = 0;
    virtual wxString GetLayerName(int32_t layer) = 0;
    virtual void SelectChannel(int32_t channel) = 0;
    virtual void SelectColourChannels() = 0;
    virtual void ProbeLayer(int32_t layer) = 0;
    virtual bool IsLayerUsable(int32_t layer) = 0;

    // What the save dialog asks of the host document while a run goes on: room on the canvas
    // before the first layer job, the host's own transform of a layer no job resizes, and the
    // final canvas, resolution and guides once the run has reached its end. The results are
    // the host's error codes (0 success). A host with nothing to change keeps these.
    virtual void PrepareHostCanvas() {}
    virtual int32_t ScaleHostLayer() { return 0; }
    virtual int32_t FinishHostDocumentSize() { return 0; }
    virtual void ScaleHostGuides() {}
};

// The host data of the running automation run; null when there is none. Not owned.
AutomationData* GetCurrentAutomationData();
void SetCurrentAutomationData(AutomationData* data);

// The destination size of a host layer in pixels; 0 x 0 for the whole document or no host.
struct HostLayerSize
{
    int32_t width = 0;
    int32_t height = 0;
};

struct HostServices
{
    bool (*isAutomationMode)();
    bool (*isRecordedRunWithoutDialog)();
    HostLayerSize (*prepareHostLayerRegion)(int32_t layer, int32_t flag);
    bool (*applyRecordedSettings)(FilterDoc* job);
    void (*writeRecordedSettings)(FilterDoc* job);
    // The host was asked only for the about box.
    bool (*isAboutRequest)();
    // The codec that reads and writes the host image ("plugin"), registered before every other.
    FormatCodec* (*createHostCodec)();
    // Export mode: whether the host image's mode maps to a pixel format the application reads.
    bool (*isHostImageModeSupported)();
    // Export mode: the document's name as the export record carries it (empty when none).
    wxString (*getExportDocumentName)();
    // The result word the host gets back from the entry.
    void (*setHostResult)(int32_t result);
};

// The calls through the installed table. They carry the host interface's names in a namespace
// of their own: the host's own functions of these names are what it installs.
namespace HostCalls
{
bool IsAutomationMode();
bool IsRecordedRunWithoutDialog();
HostLayerSize PrepareHostLayerRegion(int32_t layer, int32_t flag);
bool ApplyRecordedSettings(FilterDoc* job);
void WriteRecordedSettings(FilterDoc* job);
bool IsAboutRequest();
FormatCodec* CreateHostCodec();
bool IsHostImageModeSupported();
wxString GetExportDocumentName();
void SetHostResult(int32_t result);
} // namespace HostCalls

// The table is copied; null puts the stand-ins back.
void SetHostServices(const HostServices* services);
