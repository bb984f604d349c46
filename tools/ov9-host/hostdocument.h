// The document the test host plays: canvas, layers, alpha channels, guides, selection, target
// and blobs, read from an INI manifest with PAM/PFM pixel files and written back the same way.
// Samples are kept the host's way: 8-bit 0..255, 16-bit 0..32768, 32-bit floats; CMYK inverted.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "host/sdk/hostsdk.h"

struct HostLayer
{
    enum Kind
    {
        Pixel = 0,
        Text = 1,
        Adjustment = 2,
        NoPixels = 3
    };
    std::string name;
    int x = 0, y = 0, width = 0, height = 0;
    // Colour planes, then transparency (layers only; the background has none).
    std::vector<std::vector<float>> planes;
    bool visible = true;
    int kind = Pixel;
    bool userMask = false;
    bool vectorMask = false;
    bool textShape = false;
    // A test switch: the host gives the layer no bounds (as for a layer it cannot describe).
    bool hasBounds = true;

    bool operator==(const HostLayer&) const = default;
};

struct HostAlphaChannel
{
    std::string name;
    bool visible = true;
    std::vector<float> plane; // canvas size

    bool operator==(const HostAlphaChannel&) const = default;
};

struct HostGuide
{
    HostType unit = kHostUnitPixels; // '#Pxl', or '#Prc' of the canvas
    double position = 0;
    bool horizontal = true;

    bool operator==(const HostGuide&) const = default;
};

struct HostDocument
{
    int mode = kHostModeRGB;
    int width = 0, height = 0;
    double resolution = 72;
    std::vector<float> background; // one host sample per colour channel
    std::string icc;
    bool hasBackground = true;
    HostLayer backgroundLayer;
    std::vector<HostLayer> layers; // bottom to top; host index = position + 1
    std::vector<HostAlphaChannel> channels;
    std::vector<HostGuide> guides;
    std::vector<uint8_t> selection;           // empty: none; else one byte per canvas pixel
    int target = -1;                          // layer list index: 0 the background, 1.. the layers
    std::vector<int> selectedChannels;        // host channel numbers
    std::map<std::string, std::string> blobs; // 'EXIF', 'capt', 'xmpd'
    std::vector<std::string> history;
    // What an export call sees: the largest buffer the host offers, the document's name, and
    // after how many abort checks the user cancels (-1: never).
    int32_t exportMaxData = 1 << 20;
    std::string name = "Untitled";
    int abortAfter = -1;

    bool operator==(const HostDocument&) const = default;

    int Depth() const;
    int ColourChannels() const;
    int ChannelCount() const { return ColourChannels() + int(channels.size()); }
    float MaxSample() const; // the opaque / full value
    std::vector<std::string> ColourChannelNames() const;
    // The layer of a list index, or null.
    HostLayer* LayerAt(int listIndex);
    int LayerCount() const { return int(layers.size()); }

    bool Load(const std::string& manifestPath, std::string& error);
    bool Save(const std::string& folder, std::string& error) const;
};

// One 16-bit file sample to the host's scale and back.
inline uint16_t HostFrom16(uint32_t v)
{
    return uint16_t((v * 32768u + 32767u) / 65535u);
}
inline uint16_t HostTo16(uint32_t h)
{
    return uint16_t(h >= 32768u ? 65535u : 2u * h);
}

// Empties plane and makes room for samples values, their pages had from the system at once:
// a canvas of 12000 x 8000 float planes faulted in a page at a time, as the samples are
// written, costs the host a third more than the writing itself.
void ReservePlane(std::vector<float>& plane, size_t samples);

// Pixel files: width × height × depth samples, interleaved, in the file's scale.
struct PixelFile
{
    int width = 0, height = 0, depth = 0;
    int maxval = 255; // 0 for float files
    std::string tupleType;
    std::vector<float> samples;
};
bool ReadPixelFile(const std::string& path, PixelFile& file, std::string& error);
bool WritePixelFile(const std::string& path, const PixelFile& file, std::string& error);
