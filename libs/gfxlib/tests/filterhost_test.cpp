/*
 * Exercises what a filter host provides: shared resource and data images, parsed descriptions,
 * default constants and job serials. Images are counted across all hosts, and one is dropped when
 * its last claim is released or the last host goes. These counts are static, so each test has to
 * leave no host or image behind for the next.
 */
#include "libs/gfxlib/filterhost.h"

#include <gtest/gtest.h>

#include <cstring>

#include "libs/gfxlib/tests/filtertesthost.h"

namespace
{
// Records what the host asks to have decoded and returns null, so the image handed out is a
// placeholder of the requested size.
class DecodingHost : public TestHost
{
public:
    uint32_t decodedSize = 0;
    const void* decodedData = nullptr;
    DecodingHost() : TestHost(nullptr) {}
    ZelImage* DecodeImage(const void* data, uint32_t size) override
    {
        decodedData = data;
        decodedSize = size;
        return nullptr;
    }
};

// Fits only formats of four bytes per pixel, since the pixel is read straight into a 32-bit value.
uint32_t Pixel(ImageAccessor* a, int x, int y)
{
    uint32_t v = 0;
    a->ReadRowData(x, y, 1, reinterpret_cast<uint8_t*>(&v), nullptr);
    return v;
}
} // namespace

TEST(GfxFilterHost, ResourceImagesAreSharedPlaceholders)
{
    ASSERT_EQ(GfxFilterHost::LiveHostCount(), 0);
    {
        TestHost first(nullptr), second(nullptr);
        ImageAccessor* a = first.GetResourceImage("textures\\Canvas 1", 0, 0, 0);
        ImageAccessor* b = second.GetResourceImage("textures\\Cracks", 0, 0, 3);
        // Same name as the previous request but another width, so it gets an image of its own; a
        // size of 0 becomes 256.
        ImageAccessor* c = first.GetResourceImage("textures\\Cracks", 40, 0, 0);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a, b); // neither is in the archive: one shared placeholder
        EXPECT_NE(a, c);
        EXPECT_EQ(GfxFilterHost::LoadedImageCount(), 2);
        EXPECT_EQ(a->GetWidth(), 256);
        EXPECT_EQ(a->GetHeight(), 256);
        EXPECT_TRUE(a->GetPixelFormat() == PixelFormat(22));
        EXPECT_EQ(Pixel(a, 0, 0), 0xFFFFFFFFu);
        EXPECT_EQ(Pixel(a, 255, 255), 0xFFFFFFFFu);
        EXPECT_EQ(c->GetWidth(), 40);
        EXPECT_EQ(c->GetHeight(), 256);
        EXPECT_EQ(Pixel(c, 39, 100), 0xFFFFFFFFu);

        first.ReleaseResourceImage(a, 0);
        EXPECT_EQ(GfxFilterHost::LoadedImageCount(), 2);
        // The number must match the one given when the image was requested, here 3.
        second.ReleaseResourceImage(b, 3);
        EXPECT_EQ(GfxFilterHost::LoadedImageCount(), 1);
        first.ReleaseResourceImage(b, 0); // no longer has an entry: nothing happens
        EXPECT_EQ(GfxFilterHost::LoadedImageCount(), 1);
    }
    // The last host takes the remaining images with it.
    EXPECT_EQ(GfxFilterHost::LiveHostCount(), 0);
    EXPECT_EQ(GfxFilterHost::LoadedImageCount(), 0);
}

TEST(GfxFilterHost, DataImagesReadTheirSizeWhenNoneIsGiven)
{
    DecodingHost host;
    // The first four bytes hold the little-endian length 8, and the data follows at offset 4.
    uint8_t blob[12] = {8, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
    ImageAccessor* a = host.GetDataImage(blob, 16, 16, 0, 0);
    EXPECT_EQ(host.decodedSize, 8u);
    EXPECT_EQ(host.decodedData, blob + 4);
    EXPECT_EQ(a->GetWidth(), 16);
    // A second claim on the same image under number 1, hence the two releases.
    EXPECT_EQ(host.GetDataImage(blob, 16, 16, 0, 1), a);
    host.ReleaseResourceImage(a, 0);
    host.ReleaseResourceImage(a, 1);
    EXPECT_EQ(GfxFilterHost::LoadedImageCount(), 0);
}

TEST(GfxFilterHost, DescriptionsDefaultsAndSerials)
{
    TestHost host("\x01params\x02 int A; def=3;");
    EXPECT_EQ(host.GetThreadCount(), 1);
    EXPECT_FALSE(host.IsSaving());
    EXPECT_EQ(host.GetHostObject(), nullptr);
    GfxHostConstants k;
    k.c = 0;
    host.GetHostConstants(k);
    EXPECT_FLOAT_EQ(k.a, 0.5f);
    EXPECT_FLOAT_EQ(k.b, 1.0f);
    EXPECT_EQ(k.c, 31438);
    host.params->SetInt(0, 9);
    // A new description discards the values set before: A returns from 9 to its default 3.
    host.SetDescription("\x01params\x02 int A; def=3; int B; def=5;");
    EXPECT_EQ(host.params->GetInt("A"), 3);
    EXPECT_EQ(host.params->GetInt("B"), 5);
    EXPECT_EQ(host.info->inputNames.Count(), 1u);

    TestHost other(nullptr);
    host.AssignJobSerial();
    int32_t s = host.GetJobSerial();
    other.AssignJobSerial();
    host.AssignJobSerial();
    // Hosts draw serials from one shared counter, so they are compared relative to s.
    EXPECT_EQ(other.GetJobSerial(), s + 1);
    EXPECT_EQ(host.GetJobSerial(), s + 2);
}
