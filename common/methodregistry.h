// The process-wide registry of resize methods: one registered Filter per method, in
// registration order, with its setting descriptions, its presets (built in, then custom,
// then "Custom-made"), the name of its default preset and the preview cache. Built,
// changed and torn down on the GUI thread; job threads only clone working objects.
//
// Configuration layout (the product configuration):
//   /Resize Methods/<key>/DefaultPreset              stored default preset name
//   /Resize Methods/<key>/DisabledPresets            preset names joined by "|"
//   /Custom presets/<key>/<preset name>/Settings     short settings text
#pragma once

#include <cstdint>
#include <vector>

#include <wx/string.h>

class Filter;
class oxMethodPreset;
class PreviewCache;
class wxConfigBase;
struct FilterSettingInfo;

// Ignores an object that is already registered. Reads stored presets when a
// configuration is given.
void RegisterMethod(Filter* method, wxConfigBase* config);
int64_t GetMethodCount();
Filter* GetMethod(int64_t index);
// The index CreateMethod takes for the default method.
constexpr int64_t kDefaultMethod = -1;
// A working object with the default preset's values (index kDefaultMethod: the default
// method); the caller owns it.
Filter* CreateMethod(int64_t index);
// A working object of nearest neighbour, the method that copies pixels and nothing else, found
// by its code wherever it was registered; null when it is not. The caller owns it.
Filter* CreateSimplestMethod();
int64_t GetDefaultMethodIndex();
// The index of the first registered method whose key, or else whose display name, equals the
// text ignoring case; -1 when there is none.
int64_t FindMethod(const wxString& text);
// Unregisters the methods from the last to the first and frees them and the preview cache.
void UnregisterMethods();
void SaveDefaultPresetNames();

// The preview cache lives from the first registration to UnregisterMethods; null outside.
PreviewCache* GetPreviewCache();

// Setting descriptions of a registered method (or of a clone of one); null otherwise.
const std::vector<const FilterSettingInfo*>* GetMethodSettingInfos(const Filter* method);
void AddMethodSettingInfo(const Filter* method, const FilterSettingInfo* info);

// New lists over the registry's presets (not owned by the list).
std::vector<oxMethodPreset*> GetPresetsByFlags(const Filter* method, int32_t value, int32_t mask);
std::vector<oxMethodPreset*> GetAllPresets(const Filter* method);
std::vector<oxMethodPreset*> GetBuiltInPresets(const Filter* method);
std::vector<oxMethodPreset*> GetEnabledPresets(const Filter* method);

oxMethodPreset* FindPreset(const Filter* method, const wxString& text, bool byDisplayName);
oxMethodPreset* FindEnabledPreset(const Filter* method, const wxString& text, bool byDisplayName);

wxString GetDefaultPresetName(const Filter* method);
void SetDefaultPresetName(const Filter* method, const wxString& name);
oxMethodPreset* GetDefaultPreset(const Filter* method);
void ApplyDefaultPreset(Filter* method);

// The registry takes ownership of the preset; index -1 appends.
void InsertPreset(const Filter* method, oxMethodPreset* preset, int64_t index);
void AddCustomPreset(const Filter* method, oxMethodPreset* preset);
// Preset names become configuration path components, so a name that could address another
// group ("/", "\", "..") or an empty one is refused.
bool IsValidCustomPresetName(const wxString& name);
bool SaveCustomPreset(const Filter* method, const oxMethodPreset* preset);
// Index into GetAllPresets.
bool DeleteCustomPresetConfig(const Filter* method, int64_t index);
// Removes the preset from the list and deletes it when its stored group was deleted.
bool DeleteCustomPreset(const Filter* method, int64_t index);

// Clears the enabled bit of every preset named in the method's "DisabledPresets" entry.
void ReadDisabledPresets(const Filter* method, wxConfigBase* config);
