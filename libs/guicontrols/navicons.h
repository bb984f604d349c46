// The navigator's cursors and tool icons (see navicons.cpp).
#pragma once

namespace navicons
{

// The first string of XPM data gives its width, height and number of colours.
extern const char* const kOpenHandCursorXpm[];
extern const char* const kClosedHandCursorXpm[];

extern const char* const kNavigationXpm[];
extern const char* const kSelectionXpm[];
extern const char* const kCropXpm[];
extern const char* const kFlipHorizontalXpm[];
extern const char* const kFlipVerticalXpm[];
extern const char* const kRotateLeftXpm[];
extern const char* const kRotateRightXpm[];

// Declared without a bound, so sizeof cannot give the byte length where only this header is
// included.
extern const unsigned char kSplitSinglePng[];
extern const unsigned char kSplitHalfPng[];
extern const unsigned char kSplitVerticalPng[];
extern const unsigned char kSplitHorizontalPng[];

} // namespace navicons
