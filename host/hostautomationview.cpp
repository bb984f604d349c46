/*
 * Passes the shell's calls on to the document model, stopping negative indexes before they are
 * cast to unsigned and dropping results the shell does not ask for.
 */
#include "host/hostautomationview.h"

int32_t HostAutomationView::GetChannelAlpha(int32_t channel) const
{
    // Out of range gives -1, the same value as an alpha state that could not be read.
    if (channel < 0 || uint64_t(channel) >= data.channels.Count()) return -1;
    return data.channels[uint64_t(channel)]->alpha;
}

wxString HostAutomationView::GetLayerName(int32_t layer)
{
    if (layer < 0) return wxString();
    return wxString::FromUTF8(data.GetLayerName(uint64_t(layer)).c_str());
}

void HostAutomationView::SelectChannel(int32_t channel)
{
    if (channel >= 0) data.SelectChannel(uint64_t(channel));
}

void HostAutomationView::ProbeLayer(int32_t layer)
{
    if (layer >= 0) data.ProbeLayer(uint64_t(layer));
}

bool HostAutomationView::IsLayerUsable(int32_t layer)
{
    return layer >= 0 && data.IsLayerUsable(uint64_t(layer));
}

void HostAutomationView::PrepareHostCanvas()
{
    ::PrepareHostCanvas(data);
}

int32_t HostAutomationView::ScaleHostLayer()
{
    // Without the leading :: this would call itself forever.
    return ::ScaleHostLayer();
}

int32_t HostAutomationView::FinishHostDocumentSize()
{
    return ::FinishHostDocumentSize(data);
}

void HostAutomationView::ScaleHostGuides()
{
    ::ScaleHostGuides(data);
}
