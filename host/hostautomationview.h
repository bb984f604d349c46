// The shell's view of the host document during an automation run: the layer jobs and the save
// dialog reach the document model through it. Its calls keep the shell's signatures (the model's
// own selection calls answer whether the host accepted them, which the shell does not ask).
#pragma once

#include "host/hostdocmodel.h"
#include "vell/services/hostservices.h"

class HostAutomationView : public AutomationData
{
public:
    explicit HostAutomationView(AutomationFilterData& data) : data(data) {}

    bool HasBackgroundLayer() const override { return data.hasBackground; }
    int32_t GetLayerCount() const override { return data.layerCount; }
    int32_t GetChannelCount() const override { return int32_t(data.channels.Count()); }
    int32_t GetChannelAlpha(int32_t channel) const override;
    // The batch's scale also goes where the host's own operations read it: the layers the host
    // transforms itself and the guides move by it.
    void ComputeHostGeometry(double widthScale, double heightScale, double resolution) override
    {
        AutomationScalePercent = {widthScale * 100.0, heightScale * 100.0};
        data.ComputeHostGeometry(widthScale, heightScale, resolution);
    }
    wxString GetLayerName(int32_t layer) override;
    void SelectChannel(int32_t channel) override;
    void SelectColourChannels() override { data.SelectColourChannels(); }
    void ProbeLayer(int32_t layer) override;
    bool IsLayerUsable(int32_t layer) override;
    void PrepareHostCanvas() override;
    int32_t ScaleHostLayer() override;
    int32_t FinishHostDocumentSize() override;
    void ScaleHostGuides() override;

private:
    AutomationFilterData& data;
};
