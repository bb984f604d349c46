// The product: the application object under its own name.
#pragma once
#include "vell/tesselapp.h"

class Oxp2App : public TesselApp
{
public:
    wxString GetProductName() const override { return wxS("Ornaxo Vell"); }
};
