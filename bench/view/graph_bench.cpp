// Time per picture, against simply filling the same bitmap white. Targets: a 3840 × 2160
// picture costs at most twice its fill; a 513 × 201 picture (the window's start size) less than
// 100 µs.
#include <benchmark/benchmark.h>

#include <random>

#include "view/graph.h"

namespace trellion {
namespace {

// Six full series shaped like a real run: a rise with body size, a step where the body outgrows
// a cache, a little noise and an occasional single-sample spike for De-spike to flatten.
void FillStoreLikeARun() {
  ResetResultStore();
  MemSize = 64 * 1024;
  std::mt19937 random(513);
  std::uniform_int_distribution<std::uint32_t> noise(0, 40);
  for (int k = 0; k < PatternCount; ++k) {
    for (int i = 0; i < SampleCount; ++i) {
      std::uint32_t ticks = 300 + i * (12 + 4 * k) + noise(random);
      if (i > 256) ticks += (i - 256) * 25;  // past the cache size
      if (i % 47 == 13) ticks += ticks / 2;
      Results[k][i] = ticks;
    }
    HasResults[k] = true;
  }
}

TViewSettings Settings(const benchmark::State& state) {
  TViewSettings view;
  view.Width = static_cast<int>(state.range(0));
  view.Height = static_cast<int>(state.range(1));
  view.DeSpike = true;
  view.GlobalScale = true;
  return view;
}

void DrawRepeatedly(benchmark::State& state, const TViewSettings& view) {
  FillStoreLikeARun();
  TCanvas canvas;
  for (auto _ : state) {
    DrawGraph(canvas, view, WindowResults);
    benchmark::DoNotOptimize(canvas.Image().constBits());
    benchmark::ClobberMemory();
  }
  ResetResultStore();
}

void BM_DrawGraph(benchmark::State& state) {
  DrawRepeatedly(state, Settings(state));
}

// Every option on and both zooms at their largest, so most segments are clipped.
void BM_DrawGraphZoomedWithIpcLines(benchmark::State& state) {
  TViewSettings view = Settings(state);
  view.Instructions = view.IpcTicked = view.IpcEnabled = true;
  view.XScale = view.YScale = 4;
  DrawRepeatedly(state, view);
}

// The floor: what the picture's own white fill costs.
void BM_WhiteFill(benchmark::State& state) {
  const TViewSettings view = Settings(state);
  TCanvas canvas;
  canvas.SetHeight(view.Height);
  canvas.SetWidth(view.Width);
  canvas.SetBrushColor(0xFFFFFF);
  for (auto _ : state) {
    canvas.FillRect(0, 0, view.Width, view.Height);
    benchmark::DoNotOptimize(canvas.Image().constBits());
    benchmark::ClobberMemory();
  }
}

// A line across the bitmap from end points 10^11 pixels away: clipping costs a few divisions,
// and only the visible pixels are walked.
void BM_FarLineAcross(benchmark::State& state) {
  TCanvas canvas;
  canvas.SetHeight(201);
  canvas.SetWidth(513);
  for (auto _ : state) {
    canvas.MoveTo(-100'000'000'000, 100 - 100'000'000);
    canvas.LineTo(100'000'000'000, 100 + 100'000'000);
    benchmark::DoNotOptimize(canvas.Image().constBits());
    benchmark::ClobberMemory();
  }
}

BENCHMARK(BM_WhiteFill)->Args({513, 201})->Args({3840, 2160})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawGraph)->Args({513, 201})->Args({3840, 2160})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawGraphZoomedWithIpcLines)
    ->Args({513, 201})
    ->Args({3840, 2160})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FarLineAcross);

}  // namespace
}  // namespace trellion
