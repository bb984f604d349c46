// The jobs of an automation run: the edited job multiplied into one job per host layer and
// per alpha channel, each reading and writing its part of the host document, and the start of
// a batch: every job pointed at its output folder, format and extension, then run.
#pragma once
#include <cstdint>
#include "common/jobs/filterdoc.h"

class AutomationData;
class BatchDoc;
class TesselApp;

// A job of one host layer or one alpha channel of the host document.
class tcPsFilterDoc : public FilterDoc
{
public:
    tcPsFilterDoc() = default;
    explicit tcPsFilterDoc(const FilterDoc& other) : FilterDoc(other) {}
    ~tcPsFilterDoc() override = default;
    bool OnSaveModified() override { return true; }

    int32_t GetLayerIndex() const { return layerIndex; }
    void SetLayerIndex(int32_t index) { layerIndex = index; }
    // -1 for a layer job.
    int32_t GetChannelIndex() const { return channelIndex; }
    void SetChannelIndex(int32_t index) { channelIndex = index; }
    // False for the placeholder of a layer that cannot be processed (it has no source).
    bool IsUsable() const { return usable; }
    void SetUsable(bool on) { usable = on; }

private:
    int32_t layerIndex = 0;
    int32_t channelIndex = -1;
    bool usable = true;
};

// The edited job's output size in percent of its source, taken when the automation batch
// starts; layers with sizes of their own scale by the same factors.
extern double HostScaleWidthPercent;
extern double HostScaleHeightPercent;

// False without host data; else the result of the batch start.
bool StartAutomationBatch(TesselApp* app);
void AddHostLayerDocuments(AutomationData* data, BatchDoc* batch);
// A new job owned by the caller, or null when its source could not be set.
tcPsFilterDoc* CreateHostLayerDocument(TesselApp* app, BatchDoc* batch, int32_t layer, int32_t channel,
                                       int32_t skipped);
// Points every job at its output and runs the batch; false when an output folder could not
// be made (nothing is started then) or the run did not succeed.
bool StartBatch(TesselApp* app);
