// The parameters the host keeps when it records the automation command into an action: the
// output size and the resize method with its settings. On replay they become the command-line
// text a user could type, so one parser configures the job either way. Recorded parameters come
// from outside (an action file may be edited): a value that is not what the writer writes is
// skipped, and the method texts are quoted so that they stay one value each.
#pragma once

#include <cstdint>

#include <wx/string.h>

#include "host/sdk/hostsdk.h"

class FilterDoc;

bool ReadRecordedUnitFloat(HostKey key, double& value, bool& absolute);
bool HasRecordedKey(HostKey key);
bool ReadRecordedString(HostKey key, wxString& text);
// The command-line text of the recorded parameters ("-i plugin " and the items found); false
// when the descriptor suite cannot be had or nothing was recorded.
bool BuildRecordedCommandLine(wxString& text);
bool ApplyRecordedSettings(FilterDoc* doc);
bool WriteRecordedSettings(FilterDoc* doc);
bool PutRecordedString(HostActionDescriptor* descriptor, HostKey key, const wxString& text);

// The longest recorded string taken.
constexpr uint32_t kMaxRecordedString = 4096;
