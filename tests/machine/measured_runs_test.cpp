#include "machine/measured_runs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "results/run_kind.h"
#include "tests/results/results_fixtures.h"

namespace trellion {
namespace {

// Counts that grow with the body, one a sample, as a real pass leaves them.
void BodyPass(const TKernelForm&, const TInstrPattern&, const TSweep& sweep, TTickSeries& T) {
  T.resize(sweep.size());
  for (std::size_t i = 0; i < sweep.size(); ++i) {
    T[i] = static_cast<std::uint32_t>(50 + sweep[i].bodyBytes);
  }
}

// What a machine was asked to do, in order.
struct TMachineLog {
  std::vector<int> keptOn;
  std::vector<int> probedOn;
  int passes = 0;
};

// A machine of made-up passes on a saved topology (two processors without caches unless
// given), on a clock that moves only when a run waits, whose probes find processor 1 the faster.
TRunMachine Synthetic(TMachineLog& log, const TStopToken* stop = nullptr,
                      const char* topology = "cacheless-topology.xml") {
  TRunMachine machine(stop);
  machine.topologyXml = ReadFile(std::string(TRELLION_TEST_DATA "/") + topology);
  machine.measurePass = [&log](const TKernelForm& form, const TInstrPattern& pattern,
                               const TSweep& sweep, TTickSeries& T) {
    ++log.passes;
    BodyPass(form, pattern, sweep, T);
  };
  machine.requireMemory = [](const TKernelForm&, const TSweep&) {};
  machine.keepOn = [&log](int processor) { log.keptOn.push_back(processor); };
  machine.probe = [&log](const TKernelForm&) {
    log.probedOn.push_back(log.keptOn.back());
    return log.keptOn.back() == 1 ? 0.4 : 0.6;
  };
  machine.coreCyclesPerTick = [] { return 1.0; };
  auto milliseconds = std::make_shared<long long>(0);
  machine.now = [milliseconds] { return static_cast<double>(*milliseconds) / 1000; };
  machine.wait = [milliseconds](double seconds) { *milliseconds += std::llround(seconds * 1000); };
  return machine;
}

// What the events told, in order, as lines.
struct TEventLog {
  std::vector<std::string> lines;
  int passesSeenInResults = 0;  // passes the partial results held when each pass was told

  TRunEvents Events() {
    TRunEvents events;
    events.note = [this](const std::string& text) { lines.push_back("note: " + text); };
    events.planned = [this](const std::vector<TPlannedRun>& runs) {
      lines.push_back("planned " + std::to_string(runs.size()));
    };
    events.runStarts = [this](const TRunStart& start) {
      lines.push_back("start " + (start.processor ? std::to_string(*start.processor) : "-") +
                      (start.kind ? " " + CoreKindName(*start.kind) : ""));
    };
    events.afterPass = [this](const TPassReport& report, const TRunResults& results) {
      lines.push_back("pass " + std::to_string(report.pattern) + "." + std::to_string(report.pass));
      passesSeenInResults += static_cast<int>(results.passes[report.pattern].size());
    };
    events.runEnds = [this] { lines.push_back("end"); };
    return events;
  }
};

TSweepPlan SmallSweep() {
  TSweepPlan plan;
  plan.maxBytes = 64 * 1024;
  plan.perOctave = 2;
  plan.passes = TPassRule(2);
  plan.patterns = {true, false, false, true, false, false};
  plan.seed = 12345;
  return plan;
}

// A sweep on the fastest processor comes back with the context its report needs, its passes
// told as they land with the results so far.
TEST(MakeRuns, ASweepOnTheFastestProcessorComesBackWithItsWholeContext) {
  TMachineLog machineLog;
  TEventLog eventLog;
  const TRunPlan plan = SweepRunPlan(SmallSweep());
  const TMadeRuns made = MakeRuns(TRunRequest{}, plan, Synthetic(machineLog), eventLog.Events());

  EXPECT_EQ(machineLog.probedOn.size(), 2u * ProbeRounds);
  EXPECT_EQ(machineLog.keptOn.back(), 1);
  EXPECT_EQ(machineLog.passes, 4);
  EXPECT_EQ(eventLog.lines, (std::vector<std::string>{"planned 1", "start 1", "pass 0.1",
                                                      "pass 0.2", "pass 3.1", "pass 3.2", "end"}));
  // Each pass is in the results by the time it is told: 1 + 2 for each pattern.
  EXPECT_EQ(eventLog.passesSeenInResults, 6);

  ASSERT_EQ(made.runs.size(), 1u);
  EXPECT_EQ(made.processors, std::vector<int>{1});
  EXPECT_TRUE(made.skipped.empty());
  const TRunResults& run = made.runs.front();
  EXPECT_EQ(run.kind, TRunKindId::LogSweep);
  EXPECT_EQ(run.perOctave, 2);
  EXPECT_EQ(run.measured, (std::array<bool, PatternCount>{true, false, false, true, false, false}));
  ASSERT_TRUE(run.context.has_value());
  const TRunContext& context = *run.context;
  ASSERT_TRUE(context.processorChoice.has_value());
  EXPECT_EQ(context.processorChoice->chosen, 1);
  ASSERT_EQ(context.processorChoice->probes.size(), 2u);
  EXPECT_DOUBLE_EQ(context.processorChoice->probes[0].ticksPerJump, 0.6);
  EXPECT_EQ(context.boundProcessor, 1);
  EXPECT_FALSE(context.coreKind.has_value());
  EXPECT_EQ(context.passes, 2);
  EXPECT_FALSE(context.settling);
  ASSERT_TRUE(context.sweep.has_value());
  EXPECT_EQ(context.sweep->seed, 12345u);
  EXPECT_GT(context.sweep->pageBytes, 0);
  EXPECT_TRUE(context.load.has_value());
  EXPECT_FALSE(context.version.empty());
  EXPECT_FALSE(context.hostName.empty());
}

// Every plan measures what it says into runs of its kind, its rule's passes timed and paced by
// the machine's clock: a settling run over 3 s on a clock that moves only when it waits makes 11
// paced rounds at once.
// Each kind's plan, as RunPlanOf makes it of the settings both programs set, with the passes and
// the seed it is given.
TEST(MakeRuns, EachPlanMeasuresItsKindOfRunOnTheMachinesClock) {
  TRunSettings linear;
  linear.memoryKB = 8;
  TRunSettings linearSettling;
  linearSettling.memoryKB = 4;
  TRunSettings sweep;
  sweep.kind = TRunKindId::LogSweep;
  sweep.sweep = SmallSweep();
  sweep.sweep.passes = TPassRule(5);  // the plan's own passes are not the settings'
  sweep.refine = false;
  TRunSettings jumps;
  jumps.kind = TRunKindId::Jumps;
  jumps.refine = false;
  jumps.jumps.maxJumps = 16;
  jumps.jumps.perOctave = 1;
  const struct {
    const char* name;
    TRunPlan plan;
    const char* what;
    TRunKindId kind;
    int passesEach;
  } rows[] = {
      {"Linear", RunPlanOf(linear, TPassRule(3), 1), "Measuring 6 patterns at 8 KB",
       TRunKindId::Linear, 3},
      {"LinearSettling", RunPlanOf(linearSettling, TPassRule::Settling(), 1),
       "Measuring 6 patterns at 4 KB", TRunKindId::Linear, 11},
      {"Sweep", RunPlanOf(sweep, TPassRule(2), 12345),
       "Sweeping 2 patterns from 1 KiB to 64 KiB, 2 sizes per doubling,", TRunKindId::LogSweep, 2},
      {"Jumps", RunPlanOf(jumps, TPassRule(1), 9), "Measuring jump chains (", TRunKindId::Jumps, 1},
  };
  for (const auto& row : rows) {
    TMachineLog machineLog;
    EXPECT_EQ(row.plan.what.rfind(row.what, 0), 0u) << row.name << ": " << row.plan.what;
    EXPECT_EQ(row.plan.kind, &RunKindFor(row.kind)) << row.name;
    EXPECT_FALSE(row.plan.refine) << row.name;
    if (row.plan.sweep) {
      EXPECT_EQ(row.plan.sweep->seed, row.kind == TRunKindId::Jumps ? 9u : 12345u) << row.name;
    }
    const TMadeRuns made =
        MakeRuns({AutoKernels, TRunWhere::GivenProcessor, 0}, row.plan, Synthetic(machineLog), {});
    ASSERT_EQ(made.runs.size(), 1u) << row.name;
    const TRunResults& run = made.runs.front();
    EXPECT_EQ(run.kind, row.kind) << row.name;
    EXPECT_EQ(machineLog.passes, row.plan.patterns * row.passesEach) << row.name;
    for (int k = 0; k < PatternCount; ++k) {
      if (!run.measured[k]) continue;
      ASSERT_EQ(run.passTimes[k].size(), static_cast<std::size_t>(row.passesEach)) << row.name;
      // Passes take no time on this clock; only paced rounds move it.
      EXPECT_DOUBLE_EQ(run.passTimes[k].back().start,
                       row.plan.passes.settle ? (row.passesEach - 1) * 0.3 : 0.0)
          << row.name;
    }
    EXPECT_EQ(run.context->sweep.has_value(), row.plan.sweep.has_value()) << row.name;
    EXPECT_EQ(run.context->settling, row.plan.passes.settle) << row.name;
  }
}

// Where the runs go: a given processor, the fastest, the only one there is, or each kind of core,
// skipping a kind none of whose processors may be used.
TEST(MakeRuns, RunWhereTheRequestSays) {
  const struct {
    const char* name;
    TRunRequest request;
    const char* topology;
    std::vector<std::string> lines;
    std::vector<int> keptOn;
    std::vector<std::optional<int>> bound;
    std::size_t skipped;
  } rows[] = {
      {"GivenProcessor",
       {AutoKernels, TRunWhere::GivenProcessor, 0},
       "cacheless-topology.xml",
       {"planned 1", "start 0", "end"},
       {0},
       {0},
       0},
      {"OnlyOneProcessorToChooseFrom",
       {},
       "one-core-topology.xml",
       {"planned 1", "note: --cpu auto has only processor 0 to run on; the run stays there",
        "start -", "end"},
       {},
       {std::nullopt},
       0},
      {"EachKindOfCore",
       {AutoKernels, TRunWhere::EachKindOfCore, 0},
       "two-kind-topology.xml",
       {"planned 2", "start 4 kind 1 of 2, IntelAtom", "end", "start 0 kind 2 of 2, IntelCore",
        "end"},
       {4, 0},
       {4, 0},
       0},
      {"EachKindWithOneOffline",
       {AutoKernels, TRunWhere::EachKindOfCore, 0},
       "two-kind-little-cores-offline-topology.xml",
       {"planned 1", "start 0 kind 2 of 2, IntelCore", "end"},
       {0},
       {0},
       1},
  };
  for (const auto& row : rows) {
    TMachineLog machineLog;
    TEventLog eventLog;
    TRunEvents events = eventLog.Events();
    events.afterPass = nullptr;
    const TMadeRuns made = MakeRuns(row.request, LinearRunPlan(4, TPassRule(1)),
                                    Synthetic(machineLog, nullptr, row.topology), events);
    EXPECT_EQ(eventLog.lines, row.lines) << row.name;
    EXPECT_EQ(machineLog.keptOn, row.keptOn) << row.name;
    EXPECT_TRUE(machineLog.probedOn.empty()) << row.name;
    std::vector<std::optional<int>> bound;
    for (const TRunResults& run : made.runs) bound.push_back(run.context->boundProcessor);
    EXPECT_EQ(bound, row.bound) << row.name;
    EXPECT_EQ(made.skipped.size(), row.skipped) << row.name;
    for (std::size_t r = 0; r < made.runs.size(); ++r) {
      EXPECT_EQ(made.runs[r].context->coreKind.has_value(),
                row.request.where == TRunWhere::EachKindOfCore)
          << row.name;
      if (row.keptOn.size() == made.runs.size()) {
        EXPECT_EQ(made.processors[r], row.keptOn[r]) << row.name;
      }
    }
  }
}

// The run reads how busy its core's other threads were from the counters at its start and end.
TEST(MakeRuns, ARunRecordsHowBusyItsCoresSiblingsWere) {
  TMachineLog machineLog;
  TRunMachine machine = Synthetic(machineLog, nullptr, "two-kind-topology.xml");
  std::vector<std::vector<int>> asked;
  machine.readCounters = [&asked](std::optional<int>, const std::vector<int>& others) {
    TSystemCounters counters;
    if (!others.empty()) {
      asked.push_back(others);
      counters.others = asked.size() == 1 ? TProcessorTimes{10, 100} : TProcessorTimes{40, 200};
    }
    return counters;
  };
  const TMadeRuns made = MakeRuns({AutoKernels, TRunWhere::GivenProcessor, 0},
                                  LinearRunPlan(4, TPassRule(1)), machine, {});
  EXPECT_EQ(asked, (std::vector<std::vector<int>>{{1}, {1}}));
  ASSERT_EQ(made.runs.size(), 1u);
  const TSystemLoad& load = *made.runs.front().context->load;
  EXPECT_EQ(load.coreSiblings, std::vector<int>{1});
  ASSERT_TRUE(load.siblingBusyShare.has_value());
  EXPECT_DOUBLE_EQ(*load.siblingBusyShare, 0.3);  // 30 of 100 ticks busy
}

// A wait that a stop can end is cut into slices, which together last as long as asked: a settling
// run paced 12.5 ms a round times its passes as one whose waits are whole.
TEST(MakeRuns, AStoppableWaitLastsAsLongAsAsked) {
  std::vector<std::vector<TPassTime>> times;
  for (const bool stoppable : {false, true}) {
    TStopToken stop;
    TMachineLog machineLog;
    TRunMachine machine = Synthetic(machineLog, stoppable ? &stop : nullptr);
    auto seconds = std::make_shared<double>(0);
    machine.now = [seconds] { return *seconds; };
    machine.wait = [seconds](double wait) { *seconds += wait; };
    const TMadeRuns made = MakeRuns({AutoKernels, TRunWhere::GivenProcessor, 0},
                                    LinearRunPlan(4, TPassRule::Settling(16, 0.125)), machine, {});
    times.push_back(made.runs.at(0).passTimes[0]);
  }
  ASSERT_GT(times[0].size(), 2u);
  ASSERT_EQ(times[1].size(), times[0].size());
  for (std::size_t p = 0; p < times[0].size(); ++p) {
    EXPECT_NEAR(times[1][p].start, times[0][p].start, 1e-9) << "pass " << p;
  }
}

TEST(MakeRuns, RunsRefusedWhenPlannedAreNeitherProbedNorMeasured) {
  TMachineLog machineLog;
  TRunEvents events;
  events.planned = [](const std::vector<TPlannedRun>&) {
    throw std::runtime_error("no room for these runs");
  };
  EXPECT_THROW(MakeRuns({}, LinearRunPlan(4, TPassRule(1)), Synthetic(machineLog), events),
               std::runtime_error);
  EXPECT_TRUE(machineLog.probedOn.empty());
  EXPECT_TRUE(machineLog.keptOn.empty());
  EXPECT_EQ(machineLog.passes, 0);
}

// However a run is stopped, MakeRuns throws TRunCancelled, no pass starts after the stop, and a
// run that began says it ended.
TEST(MakeRuns, AStoppedRunThrowsRunCancelledAndMakesNoMorePasses) {
  enum class TStopFrom { AfterPass, InsideAPass, AnotherThread, PacedWait, Probe, BeforeRuns };
  const struct {
    const char* name;
    TStopFrom from;
    TPassRule rule;
    int passesMade;  // by the stop
  } rows[] = {
      {"FromTheAfterPassEvent", TStopFrom::AfterPass, TPassRule(2), 3},
      {"InsideAPass", TStopFrom::InsideAPass, TPassRule(2), 3},
      {"FromAnotherThreadDuringAPass", TStopFrom::AnotherThread, TPassRule(2), 3},
      {"DuringAPacedWait", TStopFrom::PacedWait, TPassRule::Settling(), 6},
      {"DuringTheProbe", TStopFrom::Probe, TPassRule(2), 0},
      {"BeforeTheRunsStart", TStopFrom::BeforeRuns, TPassRule(2), 0},
  };
  for (const auto& row : rows) {
    TStopToken stop;
    TMachineLog machineLog;
    TEventLog eventLog;
    TRunMachine machine = Synthetic(machineLog, &stop);
    TRunEvents events = eventLog.Events();
    std::thread stopper;
    int passesAfterStop = 0;
    const TPassFunction pass = machine.measurePass;
    machine.measurePass = [&](const TKernelForm& form, const TInstrPattern& pattern,
                              const TSweep& sweep, TTickSeries& T) {
      if (stop.Stopped()) ++passesAfterStop;
      const bool third = machineLog.passes == 2;
      pass(form, pattern, sweep, T);
      if (!third) return;
      if (row.from == TStopFrom::InsideAPass) stop.Stop();
      if (row.from == TStopFrom::AnotherThread) {
        stopper = std::thread([&stop] {
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
          stop.Stop();
        });
        // The pass goes on until the stop comes, as a long pass would.
        while (!stop.Stopped()) std::this_thread::yield();
      }
    };
    if (row.from == TStopFrom::AfterPass) {
      events.afterPass = [&](const TPassReport&, const TRunResults&) {
        if (machineLog.passes == 3) stop.Stop();
      };
    }
    if (row.from == TStopFrom::PacedWait) {
      const auto wait = machine.wait;
      // The probe's waits come first; a stop during a round's wait is the one of interest.
      machine.wait = [&stop, &machineLog, wait](double seconds) {
        wait(seconds);
        if (machineLog.passes > 0) stop.Stop();
      };
    }
    if (row.from == TStopFrom::Probe) {
      machine.probe = [&stop](const TKernelForm&) {
        stop.Stop();
        return 0.5;
      };
    }
    if (row.from == TStopFrom::BeforeRuns) stop.Stop();
    try {
      MakeRuns({}, LinearRunPlan(4, row.rule), machine, events);
      ADD_FAILURE() << row.name << ": a stopped run came back";
    } catch (const TRunCancelled& error) {
      EXPECT_EQ(std::string(error.what()), "the run was cancelled") << row.name;
    }
    if (stopper.joinable()) stopper.join();
    EXPECT_EQ(machineLog.passes, row.passesMade) << row.name;
    EXPECT_EQ(passesAfterStop, 0) << row.name;
    const bool began = row.passesMade > 0;
    EXPECT_EQ(!eventLog.lines.empty() && eventLog.lines.back() == "end", began) << row.name;
  }
}

}  // namespace
}  // namespace trellion
