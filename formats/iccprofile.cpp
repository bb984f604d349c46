/*
 * Both classes hold their bytes in a ZelMalloc buffer and set the size only after the copy is
 * made, so a failed allocation leaves null data with size 0.
 */
#include "formats/iccprofile.h"

#include <cstring>

#include "zel/zelmem.h"

static const char* const kDefaultProfileName = "ICC Color Profile";

IccProfile::IccProfile() : name(kDefaultProfileName) {}

IccProfile::~IccProfile()
{
    ZelFree(data);
}

bool IccProfile::Set(const uint8_t* bytes, uint32_t count, const char* profileName)
{
    // The old bytes go first, so the argument must not point into this profile's own data.
    ZelFree(data);
    data = nullptr;
    size = 0;
    name = (profileName && *profileName) ? profileName : kDefaultProfileName;
    if (!bytes || !count) return true;
    data = static_cast<uint8_t*>(ZelMalloc(count));
    if (!data) return false;
    std::memcpy(data, bytes, count);
    size = count;
    return true;
}

DataBlock::DataBlock(const uint8_t* bytes, uint32_t count)
{
    if (!bytes || !count) return;
    data = static_cast<uint8_t*>(ZelMalloc(count));
    if (!data) return;
    std::memcpy(data, bytes, count);
    size = count;
}

DataBlock::~DataBlock()
{
    ZelFree(data);
}
