#pragma once
// Shared by the native benchmarks: timing a call over several runs.
#include <QElapsedTimer>
#include <algorithm>
#include <functional>
#include <vector>

// The median, the shortest and the longest of the timed runs, in milliseconds.
struct Figures {
  double median, low, high;
};

// Runs `setup` (not timed) and then `step` (timed) `runs` times (at least one). A step that answers
// false ends the measuring, and all three figures are then -1.
inline Figures MeasureSteps(int runs, const std::function<void()>& setup, const std::function<bool()>& step) {
  std::vector<double> ms;
  ms.reserve(size_t(runs));
  for (int i = 0; i < runs; ++i) {
    setup();
    QElapsedTimer timer;
    timer.start();
    if (!step())
      return {-1, -1, -1};
    ms.push_back(double(timer.nsecsElapsed()) / 1e6);
  }
  std::sort(ms.begin(), ms.end());
  return {ms[ms.size() / 2], ms.front(), ms.back()};
}

// Runs `setup` (not timed) and then `call` (timed) `runs` times (at least one).
inline Figures Measure(int runs, const std::function<void()>& setup, const std::function<void()>& call) {
  return MeasureSteps(runs, setup, [&call] {
    call();
    return true;
  });
}

// Times `call` `runs` times (at least one).
inline Figures Measure(int runs, const std::function<void()>& call) {
  return Measure(runs, [] {}, call);
}
