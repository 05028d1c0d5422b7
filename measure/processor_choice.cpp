#include "measure/processor_choice.h"

#include <algorithm>
#include <stdexcept>

#include "measure/jump_chain.h"
#include "measure/settle.h"

namespace trellion {

double ProbeTakenJumps(const TKernelForm& form, const TPassFunction& measurePass) {
  const TJumpSeries& series = JumpSeriesTable.front();
  const std::vector<std::uint8_t> unit = ChainUnit(series);
  const TInstrPattern chain = ChainPattern(series, unit);
  const TSweepSample sample = JumpSample(series, ProbeJumps);
  const TSweep sweep(ProbeSamples, sample);
  TTickSeries counts;
  measurePass(form, chain, sweep, counts);
  std::uint32_t least = 0;
  for (const std::uint32_t count : counts) {
    if (count > 0 && (least == 0 || count < least)) least = count;
  }
  if (least == 0) throw std::runtime_error("the processor probe measured no time");
  return static_cast<double>(least) / (double(sample.instructions) * sample.iterations);
}

TProcessorChoice ChooseFastestProcessor(const std::vector<int>& processors,
                                        const std::function<double(int)>& probeOn,
                                        const std::function<double()>& now,
                                        const std::function<void(double)>& wait) {
  if (processors.empty()) throw std::invalid_argument("no processor to choose from");
  std::vector<std::vector<double>> rounds(processors.size());
  for (int round = 0; round < ProbeRounds; ++round) {
    const double start = now();
    for (std::size_t p = 0; p < processors.size(); ++p) {
      rounds[p].push_back(probeOn(processors[p]));
    }
    const double early = start + ProbeRoundSeconds - now();
    if (round + 1 < ProbeRounds && early > 0) wait(early);
  }
  TProcessorChoice choice;
  for (std::size_t p = 0; p < processors.size(); ++p) {
    choice.probes.push_back({processors[p], Median(rounds[p])});
  }
  const auto fastest = std::min_element(choice.probes.begin(), choice.probes.end(),
                                        [](const TProcessorProbe& a, const TProcessorProbe& b) {
                                          return a.ticksPerJump < b.ticksPerJump;
                                        });
  choice.chosen = fastest->processor;
  return choice;
}

}  // namespace trellion
