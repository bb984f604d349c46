/*
 * Connects one engine run with its source and the codecs. The host signs itself in with the
 * manager when it is built and out when it goes; between the two the run takes its source and its
 * decoded images from it.
 */
#include "common/gfxlibinterface/filterhost.h"

#include <climits>

#include "common/gfxlibinterface/gfxfilterregistry.h"
#include "common/gfxlibinterface/oxfiltermanager.h"
#include "formats/codecregistry.h"
#include "zel/pixelformat.h"

FilterHost::FilterHost(oxFilterManager* manager, ImageAccessor* source)
    : MultiThreadGfxFilterHost(manager), sourceAccessor(source), owner(manager)
{
    if (owner) owner->SetHost(this);
}

FilterHost::~FilterHost()
{
    // The manager outlives its host: it must not hand out a host that is gone.
    if (owner && manager && owner->GetFilterHost() == this) owner->SetHost(nullptr);
    manager = nullptr;
}

ImageAccessor* FilterHost::GetSourceAccessor(int, int)
{
    return sourceAccessor;
}

ZelImage* FilterHost::DecodeImage(const void* data, uint32_t size)
{
    // The loader takes an int, so a size above INT_MAX would turn negative in the cast.
    if (!data || size == 0 || size > uint32_t(INT_MAX)) return nullptr;
    return LoadImageFromMemory(data, int(size), PixelFormat(0));
}

void SetHostFilterDescription(GfxFilterHost* host, int32_t index)
{
    if (!host) return;
    host->SetDescription(GetRegisteredGfxFilterDescription(index));
}
