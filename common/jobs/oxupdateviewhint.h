// The hint a job document's edits pass to the views: which things changed (flag bits the views
// interpret), the kind of change and a flag.
#pragma once

#include <cstdint>

#include <wx/object.h>

class FilterDoc;

class oxUpdateViewHint : public wxObject
{
public:
    enum
    {
        kBeforeChange = 0x40000,
        kChangedForNavigator = 0x20002,
        kChangedForAll = 0x20006
    };

    oxUpdateViewHint(int32_t hintFlags, int32_t hintKind, bool hintFlag)
        : flags(hintFlags), kind(hintKind), flag(hintFlag)
    {
    }

    int32_t flags = 0;
    int32_t kind = 0;
    bool flag = false;
    FilterDoc* document = nullptr;
};
