// The engine's blend modes and the kernels built on them: one channel, one packed pixel,
// and rows mixed with an opacity, per-pixel weights or a mask, in 8- and 16-bit forms.
// All are pure functions. a is the base value (first image), b the blend value (second).
#pragma once

#include <cstdint>

enum BlendMode : int
{
    kBlendNormal = 0,
    kBlendDarken,
    kBlendLighten,
    kBlendAdd,
    kBlendSubtract,
    kBlendMultiply,
    kBlendScreen,
    kBlendExclusion,
    kBlendDifference,
    kBlendNegative,
    kBlendColorDodge,
    kBlendColorBurn,
    kBlendOverlay,
    kBlendSoftLight,
    kBlendMediumLight,
    kBlendHardLight,
    kBlendGamma,
    kBlendModeCount
};

uint32_t BlendChannel8(uint32_t a, uint32_t b, int mode);
uint32_t BlendChannel16(uint32_t a, uint32_t b, int mode);
uint32_t BlendArgb32(uint32_t base, uint32_t blend, int mode);
uint64_t BlendArgb64(uint64_t base, uint64_t blend, int mode);

// Opacity 0..256 (32-bit) or 0..65536 (64-bit); dst may be the base row.
void BlendRowArgb32(const uint32_t* base, const uint32_t* blend, uint32_t* dst, int count, int mode,
                    int opacity);
void BlendRowArgb64(const uint64_t* base, const uint64_t* blend, uint64_t* dst, int count, int mode,
                    int opacity);

// Interleaved rows of n channels of which the first c are colour channels; the others
// come from the blend pixel when copyFromBlend is set, else from the base pixel.
void BlendPixels8Opacity(int n, int c, bool copyFromBlend, const uint8_t* base, const uint8_t* blend,
                         uint8_t* dst, int count, int mode, int opacity);
void BlendPixels16Opacity(int n, int c, bool copyFromBlend, const uint16_t* base, const uint16_t* blend,
                          uint16_t* dst, int count, int mode, int opacity);
void BlendPixels8Weighted(int n, int c, bool copyFromBlend, const uint8_t* base, const uint8_t* blend,
                          uint8_t* dst, int count, int mode, const uint8_t* weights);
void BlendPixels16Weighted(int n, int c, bool copyFromBlend, const uint16_t* base, const uint16_t* blend,
                           uint16_t* dst, int count, int mode, const uint16_t* weights);
void BlendPixels8Mask(int n, int c, bool copyFromBlend, const uint8_t* base, const uint8_t* blend,
                      uint8_t* dst, int count, int mode, const uint8_t* mask);
void BlendPixels16Mask(int n, int c, bool copyFromBlend, const uint16_t* base, const uint16_t* blend,
                       uint16_t* dst, int count, int mode, const uint16_t* mask);
