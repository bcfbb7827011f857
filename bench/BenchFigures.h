#pragma once
// Shared by the native benchmarks: timing a call over several runs, and printing the figures.
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <numeric>
#include <vector>

// The median, the shortest, the longest and the mean of the timed runs, in milliseconds.
struct Figures {
  double median, low, high, mean;
};

// The figures of a list of times in milliseconds; all -1 when the list is empty.
inline Figures FiguresOf(std::vector<double> ms) {
  if (ms.empty())
    return {-1, -1, -1, -1};
  std::sort(ms.begin(), ms.end());
  return {ms[ms.size() / 2], ms.front(), ms.back(), std::accumulate(ms.begin(), ms.end(), 0.0) / double(ms.size())};
}

// Runs `setup` (not timed) and then `step` (timed) `runs` times (at least one). A step that answers
// false ends the measuring, and all the figures are then -1.
inline Figures MeasureSteps(int runs, const std::function<void()>& setup, const std::function<bool()>& step) {
  std::vector<double> ms;
  ms.reserve(size_t(std::max(1, runs)));
  for (int i = 0; i < std::max(1, runs); ++i) {
    setup();
    QElapsedTimer timer;
    timer.start();
    if (!step())
      return FiguresOf({});
    ms.push_back(double(timer.nsecsElapsed()) / 1e6);
  }
  return FiguresOf(std::move(ms));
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

// One line: what was timed, the number of runs, and the median, shortest and longest run with
// `decimals` digits after the point.
inline void PrintFigures(const char* what, int runs, const Figures& f, int decimals = 1) {
  std::printf("%-44s %5d runs   median %9.*f ms   min %9.*f ms   max %9.*f ms\n", what, runs, decimals, f.median,
              decimals, f.low, decimals, f.high);
}
