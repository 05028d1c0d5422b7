#include "cli/steps.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace trellion {
namespace {

// How many standard errors apart two fitted slopes must lie before their difference counts as
// real rather than noise.
constexpr double MinSlopeSignificance = 5.0;
// Shortest run the segmentation fits a line to; shorter than MinStepRun so that the bend of a
// step can be placed to the sample.
constexpr int MinSegmentLength = 3;
// Cost of one more segment, in units of the noise variance: about three parameters (slope,
// intercept, boundary) times the log of the sample count, doubled against noise that is not quite
// normal.
constexpr double SegmentPenalty = 40.0;
// Height of a spike, in robust standard deviations of the noise, from which it is taken out.
constexpr double SpikeThreshold = 8.0;
// Relative noise assumed below this, so that exact data does not divide by zero.
constexpr double MinRelativeNoise = 1e-9;

struct TLineFit {
  double slope = 0;
  double intercept = 0;
  double squaredError = 0;  // weighted sum of squared residuals
  double spread = 0;        // weighted sum of squared deviations of x from its mean
  int count = 0;
};

// Robust standard deviation of each sample's distance from the mean of the samples `reach`
// places to either side, as a fraction of the sample. On a straight line, for independent noise
// of relative size s, this is about s times sqrt(1.5); a wider reach also takes in noise that
// drifts over neighbouring samples.
double Scatter(std::span<const double> values, std::size_t reach) {
  if (values.size() < 2 * reach + 1) return 0;
  std::vector<double> scatter;
  for (std::size_t i = reach; i + reach < values.size(); ++i) {
    const double mean = (values[i - reach] + values[i + reach]) / 2;
    scatter.push_back(std::abs(values[i] - mean) / std::max(std::abs(values[i]), 1.0));
  }
  std::nth_element(scatter.begin(), scatter.begin() + scatter.size() / 2, scatter.end());
  return 1.4826 * scatter[scatter.size() / 2];  // median absolute deviation to standard deviation
}

// Replaces single-sample spikes by the mean of their neighbours and leaves every other sample
// as it is, so the noise the fits judge stays the noise that was measured. A spike stands above
// (or below) both neighbours by more than they differ from each other, and far beyond the usual
// scatter; the two sides of a jump differ by the jump, so a jump is no spike.
std::vector<double> WithoutSpikes(std::span<const double> values) {
  std::vector<double> result(values.begin(), values.end());
  const double typical = Scatter(values, 1);
  for (std::size_t i = 1; i + 1 < values.size(); ++i) {
    const double left = values[i - 1], right = values[i + 1];
    const double height =
        std::max(values[i] - std::max(left, right), std::min(left, right) - values[i]);
    if (height > std::abs(right - left) &&
        height > SpikeThreshold * typical * std::abs(values[i])) {
      result[i] = (left + right) / 2;
    }
  }
  return result;
}

// Least squares weighted by the inverse square of each tick count: timing noise grows with the
// time measured, so every sample is trusted to the same fraction of its value. Prefix sums make
// every fit O(1); x is taken relative to its mean to keep them well conditioned.
class TSegmenter {
 public:
  TSegmenter(std::span<const double> x, std::span<const double> y) {
    for (const double value : x) originX_ += value / static_cast<double>(x.size());
    sums_.resize(y.size() + 1);
    for (std::size_t i = 0; i < y.size(); ++i) {
      const double w = 1 / std::max(y[i] * y[i], 1.0), u = x[i] - originX_;
      const TSums& previous = sums_[i];
      sums_[i + 1] = {
          previous.w + w,           previous.wx + w * u,         previous.wy + w * y[i],
          previous.wxx + w * u * u, previous.wxy + w * u * y[i], previous.wyy + w * y[i] * y[i]};
    }
    const double scatter = std::max(Scatter(y, 1), Scatter(y, MinStepRun));
    noiseVariance_ = std::pow(std::max(scatter, MinRelativeNoise), 2) / 1.5;
  }

  int Size() const { return static_cast<int>(sums_.size()) - 1; }

  // Line through samples first..last (inclusive).
  TLineFit Fit(int first, int last) const {
    const TSums& a = sums_[first];
    const TSums& b = sums_[last + 1];
    const double w = b.w - a.w, meanX = (b.wx - a.wx) / w, meanY = (b.wy - a.wy) / w;
    TLineFit fit;
    fit.count = last - first + 1;
    fit.spread = std::max(0.0, (b.wxx - a.wxx) - w * meanX * meanX);
    const double sxy = (b.wxy - a.wxy) - w * meanX * meanY;
    const double syy = std::max(0.0, (b.wyy - a.wyy) - w * meanY * meanY);
    if (fit.spread > 0) fit.slope = sxy / fit.spread;
    fit.intercept = meanY - fit.slope * (meanX + originX_);
    fit.squaredError = std::max(0.0, syy - fit.slope * sxy);
    return fit;
  }

  // Optimal partitioning: the first samples of the second and later segments of the split into
  // straight runs with the least squared error plus SegmentPenalty per run.
  std::vector<int> Partition() const {
    const int n = Size();
    std::vector<double> cost(n + 1, std::numeric_limits<double>::infinity());
    std::vector<int> start(n + 1, 0);
    cost[0] = -SegmentPenalty;
    for (int end = MinSegmentLength; end <= n; ++end) {
      for (int first = 0; first + MinSegmentLength <= end; ++first) {
        const double candidate =
            cost[first] + Fit(first, end - 1).squaredError / noiseVariance_ + SegmentPenalty;
        if (candidate < cost[end]) {
          cost[end] = candidate;
          start[end] = first;
        }
      }
    }
    std::vector<int> starts;
    if (n < MinSegmentLength) return starts;
    for (int end = start[n]; end > 0; end = start[end]) starts.insert(starts.begin(), end);
    return starts;
  }

  // The first sample of the right-hand part of the two-line fit of first..last with the least
  // squared error.
  int BestSplit(int first, int last) const {
    int best = first + MinSegmentLength;
    double bestError = std::numeric_limits<double>::infinity();
    for (int split = best; split + MinSegmentLength - 1 <= last; ++split) {
      const double error = Fit(first, split - 1).squaredError + Fit(split, last).squaredError;
      if (error < bestError) {
        bestError = error;
        best = split;
      }
    }
    return best;
  }

  // Whether first..split-1 and split..last lie on lines whose slopes differ by MinSlopeChange
  // or more, and clearly so. The noise is the larger of the series' scatter and what the two
  // lines leave unexplained, so wiggles that the scatter misses do not pass for steps.
  bool SlopesDiffer(int first, int split, int last) const {
    const TLineFit before = Fit(first, split - 1), after = Fit(split, last);
    const double change = std::abs(after.slope - before.slope);
    if (change < MinSlopeChange * std::abs(before.slope)) return false;
    const double unexplained =
        (before.squaredError + after.squaredError) / std::max(before.count + after.count - 4, 1);
    const double noise = std::max(unexplained, noiseVariance_);
    return change * change > MinSlopeSignificance * MinSlopeSignificance * noise *
                                 (1 / before.spread + 1 / after.spread);
  }

  // Drops the first boundary whose two sides do not differ, moves its neighbours to their best
  // places again, and repeats until every boundary stands.
  void Settle(std::vector<int>& starts) const {
    const int last = Size() - 1;
    auto from = [&](std::size_t j) { return j == 0 ? 0 : starts[j - 1]; };
    auto to = [&](std::size_t j) { return j + 1 == starts.size() ? last : starts[j + 1] - 1; };
    for (bool merged = true; merged;) {
      merged = false;
      for (std::size_t j = 0; j < starts.size() && !merged; ++j) {
        if (!SlopesDiffer(from(j), starts[j], to(j))) {
          starts.erase(starts.begin() + static_cast<std::ptrdiff_t>(j));
          merged = true;
        }
      }
      if (merged) {
        for (std::size_t j = 0; j < starts.size(); ++j) starts[j] = BestSplit(from(j), to(j));
      }
    }
  }

 private:
  struct TSums {
    double w = 0, wx = 0, wy = 0, wxx = 0, wxy = 0, wyy = 0;
  };
  double originX_ = 0;
  std::vector<TSums> sums_;
  double noiseVariance_ = 0;  // of a sample, as a fraction of its value, squared
};

// The sample at the corner where the lines of two runs meet: the last one not past the meeting
// point. The lines of long runs are known far better than any single sample near the bend, so
// this places a bend more closely than the boundary between the runs does. When the lines meet
// far from that boundary, the series jumped there rather than bent, and the last sample before
// the jump stands.
int CornerSample(std::span<const double> x, const TSlopeSegment& before,
                 const TSlopeSegment& after) {
  const int lastBefore = after.first - 1;
  const double meet = (after.intercept - before.intercept) / (before.slope - after.slope);
  const int lowest = std::max(before.first, lastBefore - MinStepRun);
  const int highest = std::min(after.last, lastBefore + MinStepRun);
  if (!(meet >= x[lowest] && meet <= x[highest])) return lastBefore;
  int sample = lowest;
  while (sample < highest && x[sample + 1] <= meet) ++sample;
  return sample;
}

}  // namespace

TStepAnalysis FindSteps(std::span<const double> bodyBytes, std::span<const double> ticks) {
  if (bodyBytes.size() != ticks.size()) {
    throw std::invalid_argument("FindSteps: " + std::to_string(bodyBytes.size()) +
                                " body sizes for " + std::to_string(ticks.size()) + " tick counts");
  }
  for (std::size_t i = 1; i < bodyBytes.size(); ++i) {
    if (!(bodyBytes[i] > bodyBytes[i - 1])) {
      throw std::invalid_argument("FindSteps: body sizes must increase, but sample " +
                                  std::to_string(i) + " does not");
    }
  }
  TStepAnalysis analysis;
  if (ticks.empty()) return analysis;

  const std::vector<double> smooth = WithoutSpikes(ticks);
  const TSegmenter segmenter(bodyBytes, smooth);
  const int last = static_cast<int>(ticks.size()) - 1;
  std::vector<int> starts = segmenter.Partition();
  segmenter.Settle(starts);

  starts.insert(starts.begin(), 0);
  for (std::size_t j = 0; j < starts.size(); ++j) {
    const int to = j + 1 == starts.size() ? last : starts[j + 1] - 1;
    const TLineFit fit = segmenter.Fit(starts[j], to);
    analysis.segments.push_back({starts[j], to, fit.slope, fit.intercept});
  }

  // Compare each long run with the long run before it; short runs between them are the bend.
  const TSlopeSegment* before = nullptr;
  for (const TSlopeSegment& segment : analysis.segments) {
    if (segment.last - segment.first + 1 < MinStepRun) continue;
    if (before && segment.slope >= (1 + MinSlopeChange) * before->slope) {
      const int sample = CornerSample(bodyBytes, *before, segment);
      analysis.steps.push_back({sample, bodyBytes[sample], before->slope, segment.slope});
    }
    before = &segment;
  }
  return analysis;
}

}  // namespace trellion
