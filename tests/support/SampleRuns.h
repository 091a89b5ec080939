#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A run of equal samples in what an output took.
struct SampleRun {
    std::int16_t value;
    std::size_t length;
};

// The runs of equal samples between the first and the last sound; clips of
// one constant value each show as one run each, silence as a run of 0.
[[nodiscard]] inline std::vector<SampleRun> runsOfSound(const std::vector<std::int16_t>& samples)
{
    std::size_t first = 0;
    while (first < samples.size() && samples[first] == 0)
        ++first;
    std::size_t end = samples.size();
    while (end > first && samples[end - 1] == 0)
        --end;
    std::vector<SampleRun> runs;
    for (std::size_t i = first; i < end; ++i) {
        if (runs.empty() || runs.back().value != samples[i])
            runs.push_back({samples[i], 0});
        ++runs.back().length;
    }
    return runs;
}
