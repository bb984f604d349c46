// The product: the application object under its own name, and the factory through which the
// toolkit makes it when the program (or a host entry) enters the toolkit.
#pragma once
#include "vell/tesselapp.h"

class Oxp2App : public TesselApp
{
public:
    wxString GetProductName() const override { return wxS("Ornaxo Vell"); }
};

// Whether the toolkit makes an Oxp2App when it starts; the factory registers itself before
// main runs.
bool IsProductAppFactoryInstalled();
// Off: starting the toolkit makes no application of the product (the headless job keeps the
// toolkit's plain console application, so the window system is never started).
void InstallProductAppFactory(bool on);
