/*
 * Passes use their owner's kernel, fetched whenever LoadKernel runs; without an owner the kernel
 * stays as it was.
 */
#include "libs/gfxlib/dru_subconv1d.h"

#include "libs/gfxlib/dru_separableconvolution2d.h"

// The letters c and b are hex digits, so a \x01 before them needs a literal of its own to end the
// escape.
const char* const Dru_SubConv1D::kDescription = "\x01id\x02 0x9300"
                                                "\x01name\x02 Convolution SubFilter"
                                                "\x01"
                                                "colormodels\x02 GRAY|AGRAY|RGB|BGR|ARGB|CMYK"
                                                "\x01"
                                                "bitsperchannel\x02 8|16";

void Dru_SubConv1D::LoadKernel()
{
    if (owner) kernel = owner->kernel;
}
