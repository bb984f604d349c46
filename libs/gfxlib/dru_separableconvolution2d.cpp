#include "libs/gfxlib/dru_separableconvolution2d.h"

#include "libs/gfxlib/dru_subconv1d.h"

void Dru_SeparableConvolution2D::Init()
{
    horizontalPass =
        static_cast<Dru_SubConv1D*>(AddSubFilter(Dru_SubConv1D::kDescription, &Dru_SubConv1D::Create, 1));
    verticalPass =
        static_cast<Dru_SubConv1D*>(AddSubFilter(Dru_SubConv1D::kDescription, &Dru_SubConv1D::Create, 1));
    horizontalPass->owner = this;
    horizontalPass->vertical = 0;
    verticalPass->owner = this;
    verticalPass->vertical = 1;
    // The shape never changes, only the kernel: the edges are made once, here.
    ConnectInput(0, horizontalPass, 0);
    Connect(horizontalPass, verticalPass, 0);
    Connect(verticalPass, this, 0);
}
