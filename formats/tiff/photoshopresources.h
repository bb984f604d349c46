// The Photoshop image-resource block a TIFF file keeps in tag 34377: a run of resources, each
// a signature, a 16-bit id, a padded Pascal name, a 32-bit length and padded data. Every read
// is checked against the block, so a damaged block from a source is refused, not overrun.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class PhotoshopResources
{
public:
    struct Resource
    {
        uint16_t id;
        size_t start;      // the signature
        size_t dataOffset; // the first data byte
        uint32_t dataSize;
        size_t end; // one past the padded data
    };

    // Parses the block; IsValid tells whether the whole block had the resource layout.
    PhotoshopResources(const uint8_t* data, size_t size);

    bool IsValid() const { return valid; }
    // The first resource with the id, or null.
    const Resource* Find(uint16_t id) const;
    const std::vector<Resource>& GetResources() const { return resources; }

    // ResolutionInfo (1005): horizontal and vertical resolution in pixels per inch and their
    // display units (2 centimetres). False when absent or shorter than its 16 bytes.
    struct Resolution
    {
        double xDpi;
        int xUnit;
        double yDpi;
        int yUnit;
    };
    bool GetResolution(Resolution* out) const;

    // Rewrites the block for an output image: the ResolutionInfo gets the given resolutions
    // (pixels per inch, unit 2 for centimetres, else 1), every guide position of the grid and
    // guides resource (1032) is scaled (vertical guides by scaleX, horizontal ones by scaleY),
    // and every IPTC-NAA resource (1028) is removed. Resources too short for what they claim
    // are copied untouched. The block must be valid.
    std::vector<uint8_t> RewriteForOutput(double xDpi, bool xPerCm, double yDpi, bool yPerCm, double scaleX,
                                          double scaleY) const;

    static constexpr uint16_t kResolutionInfo = 1005;
    static constexpr uint16_t kIptc = 1028;
    static constexpr uint16_t kGridAndGuides = 1032;

private:
    const uint8_t* data;
    size_t size;
    bool valid = false;
    std::vector<Resource> resources;
};
