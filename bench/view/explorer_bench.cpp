// The explorer at 1920 x 1080 with eight runs of the recorded 64 MiB sweep (six patterns, 129
// sizes each): drawing the whole picture, which happens on a change of the view, and one frame
// of a pointer move, a copy of that picture with the read-out drawn on it, which happens on every
// move and so must stay within 8 ms to follow the pointer at 120 Hz.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <cmath>
#include <cstdint>
#include <vector>

#include "results/input_file.h"
#include "view/explorer_chart.h"
#include "view/readout.h"

namespace trellion {
namespace {

constexpr int Width = 1920;   // pixels
constexpr int Height = 1080;  // pixels
// Pointer positions a frame sequence visits: enough to cross every plot many times.
constexpr int PointerSteps = 97;

// Eight runs of the sweep, each a few percent slower than the one before.
std::vector<TExplorerRun> EightSweeps() {
  const TRunResults sweep = ReadResultsFile(TRELLION_TEST_DATA "/x86-64-sweep-64m.csv");
  std::vector<TExplorerRun> runs;
  for (std::size_t r = 0; r < RunColors.size(); ++r) {
    TRunResults results = sweep;
    for (int k = 0; k < PatternCount; ++k) {
      for (std::uint32_t& ticks : results.rows[k]) {
        ticks = static_cast<std::uint32_t>(std::llround(ticks * (1 + 0.04 * r)));
      }
    }
    // Kept as the explorer keeps a run: with its analysis, which its step marks come from.
    auto analysis = std::make_shared<const TRunAnalysis>(AnalyseRun(results));
    runs.push_back({"Run " + std::to_string(r + 1), std::move(results), std::move(analysis)});
  }
  return runs;
}

TExplorerView ViewOf(const benchmark::State& state) {
  TExplorerView view;
  view.layout = state.range(0) == 0 ? TPanelLayout::PerSeries : TPanelLayout::AllInOne;
  return view;
}

// Points that sweep across each plot in turn, at its middle height.
std::vector<QPoint> PointerPath(const TExplorerPicture& picture) {
  std::vector<QPoint> path;
  for (const QRect& plot : picture.plots) {
    for (int step = 0; step < PointerSteps; ++step) {
      path.push_back({plot.left() + plot.width() * step / PointerSteps,
                      plot.top() + plot.height() * (step % 7 + 1) / 8});
    }
  }
  return path;
}

void BM_DrawExplorer(benchmark::State& state) {
  const std::vector<TExplorerRun> runs = EightSweeps();
  const TExplorerView view = ViewOf(state);
  for (auto _ : state) benchmark::DoNotOptimize(DrawExplorer(runs, view, Width, Height));
}

void BM_PointerMoveFrame(benchmark::State& state) {
  const std::vector<TExplorerRun> runs = EightSweeps();
  const TExplorerView view = ViewOf(state);
  const TExplorerPicture picture = DrawExplorer(runs, view, Width, Height);
  const std::vector<QPoint> path = PointerPath(picture);
  std::size_t next = 0;
  for (auto _ : state) {
    const QPoint pointer = path[next++ % path.size()];
    QImage frame = picture.image;
    if (const std::optional<TReadout> readout = ReadoutAt(runs, view, picture, pointer)) {
      DrawReadout(frame, picture, *readout, pointer);
    }
    benchmark::DoNotOptimize(frame.constBits());
  }
}

// 0: a panel per pattern; 1: all in one, 48 curves and read-out rows.
BENCHMARK(BM_DrawExplorer)->ArgName("all_in_one")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PointerMoveFrame)
    ->ArgName("all_in_one")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace trellion
