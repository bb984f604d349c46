// The automation entry: one call runs the whole windowed application inside the host's call and
// on its thread, everything it does to the document inside one suspended-history scope, so the
// host records the run as a single undoable step.
#pragma once

#include <cstdint>

#include "host/hostdocmodel.h"
#include "host/sdk/hostsdk.h"

// Exported by the main plug-in's bundle (everything else stays hidden).
extern "C" __attribute__((visibility("default"))) int32_t AutoPluginMain(const char* caller, const char* selector,
                                                                      void* message);

// The plug-in reference of the last call (asked for the plug-in's display name).
extern HostPluginRef HostPluginReference;
// The action parameters of the last "Do It" call from the host; never cleared.
extern HostActionParameters* RecordedActionParameters;
// Non-zero while the application is to show only its about box: 1 for the automation entry,
// the host's about record for the export entry.
extern intptr_t AboutRequest;

void RunAutomationApp(bool about);
int32_t RunWithSuspendedHistory(AutomationFilterData& data, HostAutomationMessage* message);
extern "C" HostErr OnSuspendedHistory(void* data);
int32_t RunAutomationOnDocument(AutomationFilterData& data);
void RestoreLayerSelection(AutomationFilterData& data);
void RestoreChannelSelection(AutomationFilterData& data);
bool IsRecordedRunWithoutDialog();

// Enters the toolkit once with an empty command line; the application object comes from the
// toolkit's initializer (the product's, or a test's).
void RunHostedApp(const char* programName);
// What the main plug-in installs before the application starts for the first time (the shell's
// host services, the real views and dialogs); null, the default, installs nothing.
using HostStartHook = void (*)();
void SetHostStartHook(HostStartHook hook);
