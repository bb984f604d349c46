// Where the running code lives on disk, and the resources folder of a product. The main
// plug-in module registers an address of its own early in its start-up; until then (and in
// the standalone executable) the running executable's own file is the answer. The neural
// runner below the shell reads its models through the resources folder, so these live with
// the settings rather than in the shell.
#pragma once

#include <cstdint>
#include <wx/filename.h>

// Any address inside the module whose file the bundle path names; null forgets it.
void RegisterModuleImage(const void* address);

// The file of the registered module: the shared object that holds the address, or the
// running executable when the address lies in the main program. Empty when nothing is
// registered or the system gives no path.
wxFileName FindModuleImagePath();

// The file of the running code. A module in the MacOS folder of a bundle that itself lies
// in another bundle's Contents/PlugIns folder answers with its name in the outer bundle's
// Contents/MacOS, so that the resources are the outer bundle's.
wxFileName GetBundlePath();

// The rewrite above on a given module file.
wxFileName BundlePathOfModule(const wxFileName& module);

// The resources folder of a product: for the running product (39) the folder "Resources"
// beside the folder of the bundle path (Contents/Resources beside Contents/MacOS, and
// build/<config>/Resources for an executable in build/<config>/app); for any other product
// its bundle's Contents/Resources in that product's installation folder.
wxFileName GetProductResourcesDir(int32_t id);

// The running executable's own file; empty when the system gives no path.
wxFileName GetRunningExecutable();

// The resources folder beside the folder of a bundle path.
wxFileName ResourcesDirOfBundlePath(const wxFileName& bundlePath);
