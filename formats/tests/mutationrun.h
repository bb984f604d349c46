// Shared by the robustness tests: builders for families of damaged files, and MutationRun,
// which drives each damaged file through the whole read path and tallies how it ended.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "testimages.h"

// Every prefix of base, from empty up to one byte short; step(n) says how far the length
// moves on from n.
void AddPrefixes(std::vector<Bytes>& out, const Bytes& base, const std::function<size_t(size_t)>& step);

// Each of the first count bytes of base replaced in turn by every value values(original)
// gives for it, one copy per replacement.
void AddByteSubstitutions(std::vector<Bytes>& out, const Bytes& base, size_t count,
                          const std::function<std::vector<uint8_t>(uint8_t)>& values);

// Detects, opens and reads one damaged file after another: every row in the native format for
// odd-numbered files and in a converted one for even-numbered ones, then the whole image
// through the loader. What each outcome must show is said by the checks the test installs;
// after a fatal failure in one, the test should stop (::testing::Test::HasFatalFailure()).
class MutationRun
{
public:
    // A file no codec claimed.
    std::function<void(const MessageRecorder&)> whenUndetected;
    // A file a codec claimed but would not open.
    std::function<void(const MessageRecorder&, const Bytes&)> whenRefused;
    // A row that could not be read; reading stops there.
    std::function<void(const MessageRecorder&)> whenRowFails;
    // Rows read at the most from one file.
    int maxRows = std::numeric_limits<int>::max();

    void Run(const Bytes& bytes);

    size_t files = 0;
    size_t opened = 0;
    size_t refused = 0;
    size_t undetected = 0;
    size_t warned = 0; // opened files that gave a warning
};
