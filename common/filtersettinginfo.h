// The static description of one setting of a resize method. The rows live in constant
// data; lists only point at them and never free them.
#pragma once

#include <cstdint>

struct FilterSettingInfo
{
    // Setting kinds.
    enum
    {
        kSwitch = 0, // turns a feature on (1) or off (0); its keys name the turning-off
        kGroup = 1,  // heads the sliders and checks that follow it
        kSlider = 2,
        kCheck = 3
    };

    int32_t visible;
    const char* label; // UTF-8 English, translated where it is shown
    int32_t type;
    float min;
    float max;
    const wchar_t* shortKey;
    const wchar_t* longKey;
};
