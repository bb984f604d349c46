// What both shim bundles do to reach the main plug-in: find their own bundle from the loaded
// image that holds their entry, find the main bundle in the "Plug-ins" folder next to it, load it
// once and look up the entry of the same name. Written once and compiled into each shim, which
// keeps its own cache.
#pragma once

#include <string>

namespace shims
{

// Results of a search; the host knows the two codes from its own plug-ins.
constexpr int kShimFound = 0;
constexpr int kShimFileNotFound = -43;   // no "Plug-ins", no main bundle, no load, no entry
constexpr int kShimBundleNotFound = -23; // the shim's own image, path or bundle is missing

// The main bundle's name as it is stored: URL-escaped.
inline constexpr const char* kMainBundleNameEscaped = "Ornaxo%20Vell%209.plugin";

// Decodes %XX escapes; a '%' not followed by two hex digits stays as it is.
std::string DecodeUrlName(const std::string& escaped);

// Finds and loads the main bundle and its entry named `entryName`. `ownEntry` is an address
// inside the calling shim (its own entry), which identifies the shim's image. On success the
// entry goes to *entry and the result is kShimFound; otherwise *entry is left null. The main
// bundle stays loaded for the life of the process.
int FindMainEntry(const void* ownEntry, const char* entryName, void** entry);

} // namespace shims
