/*
 * Builds the argument list that RealEsrganRun parses. BuildRealEsrganArguments picks the model
 * name by a clamped index, looks for the archive in the product's resources and passes on its
 * folder; without an archive the list stays empty, and the runner refuses it for lack of a model
 * folder.
 */
#include "libs/gfxlib/renv/realesrganargs.h"

#include "libs/settings/bundlepath.h"

#include <wx/filename.h>

#include <cstdio>

namespace
{

constexpr int kRunningProduct = 39;

String Decimal(int value)
{
    // Enough for any 32-bit int: "-2147483648" takes 11 characters and the terminating zero.
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    return String(text);
}

} // namespace

const char* RealEsrganModelName(int modelIndex)
{
    static const char* const names[] = {"realesrgan-x4plus", "ultrasharp", "ultramix_balanced"};
    return names[modelIndex < 0 ? 0 : modelIndex > 2 ? 2 : modelIndex];
}

bool FindModelsArchive(wxString* fileName)
{
    const wxFileName folders[] = {GetProductResourcesDir(kRunningProduct)};
    const char* const subfolders[] = {"data"};
    for (const wxFileName& folder : folders)
    {
        if (folder.GetPath().empty()) continue;
        for (const char* sub : subfolders)
        {
            wxFileName file(folder.GetPath(wxPATH_GET_VOLUME), "models.dat");
            file.AppendDir(sub);
            if (file.FileExists())
            {
                if (fileName) *fileName = file.GetFullPath();
                return true;
            }
        }
    }
    return false;
}

Strings BuildRealEsrganArguments(int scale, int modelIndex, int tile, int overlap)
{
    Strings args;
    const char* model = RealEsrganModelName(modelIndex);
    wxString archive;
    if (!FindModelsArchive(&archive)) return args;
    const wxString folder = wxFileName(archive).GetPath(wxPATH_GET_VOLUME);
    args.Add("-m");
    args.Add(folder.utf8_str());
    args.Add("-n");
    args.Add(model);
    args.Add("-t");
    // The runner starts a tile every tile - overlap pixels, so the overlap is added here: 80 and
    // 20 give "100", which steps by 80 again.
    args.Add(Decimal(tile + overlap));
    args.Add("-s");
    args.Add(Decimal(scale));
    args.Add("-O");
    args.Add(Decimal(overlap));
    return args;
}
