#pragma once

namespace testsupport
{

// True in the AddressSanitizer and ThreadSanitizer builds, where instrumented code runs five to
// a hundred times slower. A test whose point is not the size of its pictures takes smaller ones
// there; what it checks stays the same, and the release run keeps the full size.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif

} // namespace testsupport
