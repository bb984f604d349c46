// The base of every resize method: an object that carries the method's setting values and
// resizes a source rectangle into a destination rectangle. Each method is known by a
// four-character code whose first character is the most significant byte ('lanc').
#pragma once

#include <cstdint>

#include <wx/string.h>

#include "common/oxmethodsettings.h"
#include "zel/zelgeometry.h"

class ImageAccessor;
class ResizerInterface;
class oxMethodPreset;

constexpr uint32_t MethodCode(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) << 24 | uint32_t(uint8_t(b)) << 16 | uint32_t(uint8_t(c)) << 8 |
           uint32_t(uint8_t(d));
}

class Filter : public oxMethodSettings
{
public:
    Filter() = default;
    ~Filter() override = default;

    // Appends the method's setting descriptions and creates its built-in presets.
    virtual void InitSettings() = 0;
    virtual uint32_t GetId() const = 0;
    virtual float GetProgress() = 0;
    virtual float GetOutputProgress() { return GetProgress(); }
    // A new object of the same class with this one's method index and no values.
    virtual Filter* Clone() const;
    virtual Filter* NewInstance() const = 0;
    // Source rectangle in source pixels, destination rectangle in destination pixels. Stops
    // early, without writing further rows, when the resizer's abort test says so.
    virtual void Process(ImageAccessor* source, const FloatRect& sourceRect, ImageAccessor* dest,
                         const IntRect& destRect, ResizerInterface* resizer, bool useCache,
                         uint32_t cacheKey) = 0;
    virtual wxString GetName() const = 0;
    virtual wxString GetKey() const = 0;
    virtual bool IsAvailable() const { return true; }
    virtual uint32_t GetFallbackId() const { return GetId(); }
    virtual wxString GetUnavailableMessage() const { return wxString(); }
    // Appends one copy of each of this object's values, as many as the method has setting
    // descriptions, and gives the target this method's index.
    virtual void CopySettingsTo(oxMethodSettings* target) const;

    // A copy with the values; the caller owns it.
    Filter* CloneWithSettings() const;

    // Asks the resizer whether the preview cache may be used and for the key, then runs
    // Process.
    void RunProcess(ImageAccessor* source, const FloatRect& sourceRect, ImageAccessor* dest,
                    const IntRect& destRect, ResizerInterface* resizer);

protected:
    // For InitSettings: description rows and built-in presets go to the registry.
    void AddSettingInfo(const FilterSettingInfo* info);
    void AddBuiltInPreset(oxMethodPreset* preset);
};

// "-m <key> -s \"<short settings text>\"" for a job's command line.
wxString BuildMethodCommandLine(const Filter* method);
