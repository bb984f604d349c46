// The runner's argument list as the tile generator builds it, and where the model archive lies.
#pragma once

#include "zel/zelstring.h"

#include <wx/string.h>

// The model of an index, clamped to 0..2: 0 "realesrgan-x4plus", 1 "ultrasharp",
// 2 "ultramix_balanced".
const char* RealEsrganModelName(int modelIndex);

// True when "models.dat" lies in the "data" folder of the running product's resources folder;
// its full path goes to *fileName when given.
bool FindModelsArchive(wxString* fileName);

// "-m" <folder of models.dat> "-n" <model> "-t" <tile + overlap> "-s" <scale> "-O" <overlap>,
// tile and overlap in source pixels. Empty when there is no model archive.
Strings BuildRealEsrganArguments(int scale, int modelIndex, int tile, int overlap);
