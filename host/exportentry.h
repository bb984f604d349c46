// The export entry: the host hands over an export record through which the application reads
// the open document. The record decides between export mode and automation mode for the whole
// system; this file also maps the host's image mode to a pixel format and reads the host's
// Exif, caption and XMP properties.
#pragma once

#include <cstdint>

#include "host/sdk/hostsdk.h"
#include "host/suites/hosthandles.h"
#include "zel/pixelformat.h"

class tcMetadata;

// Exported by the main plug-in's bundle (everything else stays hidden).
extern "C" __attribute__((visibility("default"))) void PluginMain(int16_t selector, void* record, HostHandle* data,
                                                                 int16_t* result);

// The parameter block of the running export call (null for the about call).
extern HostParameterBlock* ExportParameterBlock;
// Set when the property suite could not be had: no property is asked for afterwards.
extern bool HostPropertyLatch;

void RunExportApp(HostParameterBlock* block, HostAboutRecord* about);
void SetExportRecord(HostExportRecord* record);
HostExportRecord* GetExportRecord();
bool IsAutomationMode();
void EmptyExportRect();
struct ExportImageSize
{
    int32_t width = 0, height = 0;
};
ExportImageSize ExportHostImageSize();
PixelFormat HostModeToPixelFormat(bool document, int32_t* depth);
// kind 1 Exif, 2 caption (IPTC), 8 XMP.
bool ReadHostProperty(tcMetadata* metadata, int kind);
