// Resolution units of image files: completing a pair read from a header and mapping between
// the unit codes of the system and those of the file formats.
#pragma once

constexpr double kDefaultResolution = 96.0;

// Units::kNone becomes Units::kPixelsPerInch; a missing value (truncating to 0) is taken from the other axis,
// and when both are missing both become 96 pixels per inch.
void NormalizeResolution(double* xres, int* xunit, double* yres, int* yunit);
// TIFF ResolutionUnit: 3 (centimetre) for Units::kPixelsPerCentimetre, else 2 (inch).
int TiffResolutionUnitFromUnit(int unit);
// JFIF and Photoshop density unit 2 (per centimetre) gives Units::kPixelsPerCentimetre,
// anything else Units::kPixelsPerInch.
int UnitFromDensityUnit(int densityUnit);
int DensityUnitFromUnit(int unit);
