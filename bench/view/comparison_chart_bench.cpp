// Time to draw the largest comparison chart, eight runs of six series of 512 samples on a log2
// axis at the default 1200 x 800, with noise like a busy machine's; the PNG encoding of the same
// picture beside it. Together with reading the runs and finding their steps they must stay under
// 200 ms (see cli_bench's BM_CompareCommand).
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QGuiApplication>
#include <random>

#include "measure/patterns.h"
#include "view/comparison_chart.h"

namespace trellion {
namespace {

TComparisonChart EightNoisyRuns() {
  std::mt19937 random(8);
  std::normal_distribution<double> noise(0.0, 0.03);
  TComparisonChart chart;
  chart.rateName = "instructions per cycle";
  chart.marks = {{"L1i", 32 * 1024, {}}, {"L2", 1 << 20, {}}};
  for (std::size_t r = 0; r < RunColors.size(); ++r) {
    TChartRun& run = chart.runs.emplace_back();
    run.label = "Run " + std::to_string(r + 1);
    run.series.resize(PatternCount);
    for (int k = 0; k < PatternCount; ++k) {
      for (int i = 1; i < SampleCount; ++i) {
        const double body = i * 512.0;
        const double level = (body < 32 * 1024 ? 4.0 : 2.5) * (1 - 0.02 * r);
        run.series[k].push_back({body, level * (1 + noise(random))});
      }
    }
  }
  return chart;
}

void BM_DrawComparisonChart(benchmark::State& state) {
  const TComparisonChart chart = EightNoisyRuns();
  for (auto _ : state) {
    benchmark::DoNotOptimize(DrawComparisonChart(chart, DefaultChartWidth, DefaultChartHeight));
  }
}

void BM_EncodeChartAsPng(benchmark::State& state) {
  const QImage image =
      DrawComparisonChart(EightNoisyRuns(), DefaultChartWidth, DefaultChartHeight).image;
  for (auto _ : state) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    benchmark::DoNotOptimize(png);
  }
}

BENCHMARK(BM_DrawComparisonChart)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeChartAsPng)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace trellion
