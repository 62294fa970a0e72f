#pragma once

// How a screen benchmark reports a figure: the mean time of one iteration beside its budget, a
// fraction of a 60 Hz frame.

#include <benchmark/benchmark.h>

namespace tovu::bench {

constexpr double FrameMs = 1000.0 / 60.0;

inline void reportFrames(benchmark::State &state, double totalMs, double budgetFrames)
{
    const double ms = totalMs / double(state.iterations());
    state.counters["ms"] = ms;
    state.counters["frames"] = ms / FrameMs;
    state.counters["budget_ms"] = budgetFrames * FrameMs;
    state.counters["budget_frames"] = budgetFrames;
}

} // namespace tovu::bench
