#include "machine/machine.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QSysInfo>
#include <cstdlib>

#include "machine/machine_context.h"
#include "reports/report_text.h"
#include "tests/results/results_fixtures.h"

namespace trellion {
namespace {

std::string Describe(const std::vector<TCacheLevel>& caches) {
  std::string text;
  for (const TCacheLevel& cache : caches) {
    text += CacheName(cache) + " " + SizeText(cache.bytes) + "; ";
  }
  return text;
}

TEST(Machine, SystemCountersGiveStealTimeAndRunnableTasks) {
  const std::string procStat =
      "cpu  100 0 50 9000 10 0 5 300 0 0\n"
      "cpu0 50 0 25 4500 5 0 2 100 0 0\n"
      "cpu1 50 0 25 4500 5 0 3 200 0 0\n"
      "intr 12345\n"
      "procs_running 3\n"
      "procs_blocked 0\n";
  TSystemCounters all = ParseSystemCounters(procStat, std::nullopt, 100);
  EXPECT_DOUBLE_EQ(all.stealSeconds, 3.0);
  EXPECT_EQ(all.runnable, 3);
  EXPECT_DOUBLE_EQ(ParseSystemCounters(procStat, 1, 100).stealSeconds, 2.0);
  const TSystemCounters none = ParseSystemCounters("cpu 1 2 3\n", 7, 100);
  EXPECT_EQ(none.stealSeconds, 0);
  EXPECT_EQ(none.runnable, 0);
  EXPECT_GE(ReadSystemCounters(std::nullopt).runnable, 1) << "this test itself is running";

  // Sibling threads' time, from two readings a moment apart: processor 1 worked 30 of 100
  // ticks (user 10, system 10, irq 5, softirq 5) while idle 60, waiting 5 and stolen 5.
  const std::string later =
      "cpu0 50 0 25 4500 5 0 2 100 0 0\n"
      "cpu1 60 0 35 4560 10 5 8 205 0 0\n";
  const TProcessorTimes before = ParseSystemCounters(procStat, 0, 100, {1}).others;
  const TProcessorTimes after = ParseSystemCounters(later, 0, 100, {1}).others;
  EXPECT_DOUBLE_EQ(before.busy, 0.78);
  EXPECT_DOUBLE_EQ(after.all - before.all, 1.0);
  EXPECT_DOUBLE_EQ(BusyShare(before, after).value(), 0.3);
  EXPECT_FALSE(BusyShare(after, after).has_value()) << "no time passed";
  EXPECT_DOUBLE_EQ(ParseSystemCounters(later, 0, 100, {0, 1}).others.busy, 0.77 + 1.08);
}

TEST(Machine, CoreSiblingsAreTheOtherThreadsOfTheCore) {
  const TMachineTopology topology =
      TMachineTopology::FromXml(ReadFile(TRELLION_TEST_DATA "/two-kind-topology.xml"));
  EXPECT_EQ(topology.CoreSiblingsOf(0), std::vector<int>{1});
  EXPECT_EQ(topology.CoreSiblingsOf(3), std::vector<int>{2});
  EXPECT_TRUE(topology.CoreSiblingsOf(4).empty()) << "a core of one thread";
  EXPECT_TRUE(topology.CoreSiblingsOf(99).empty());
  const TMachineTopology thisMachine;
  const std::vector<int> usable = thisMachine.UsableProcessors();
  EXPECT_NE(std::find(usable.begin(), usable.end(), thisMachine.FirstUsableProcessor()),
            usable.end());
}

TEST(Machine, CachesOfAProcessorFromASavedTopologyInstructionCacheFirst) {
  const TMachineTopology topology =
      TMachineTopology::FromXml(ReadFile(TRELLION_TEST_DATA "/one-core-topology.xml"));
  EXPECT_EQ(topology.ProcessorCount(), 1);
  EXPECT_EQ(Describe(topology.CachesOf(0)), "L1i 32 KiB; L1d 48 KiB; L2 1280 KiB; L3 32 MiB; ");
  EXPECT_TRUE(topology.CachesOf(1).empty());
  EXPECT_TRUE(topology.CachesOf(-1).empty());
  EXPECT_THROW(TMachineTopology::FromXml("<topology"), std::runtime_error);
}

// Where the operating system lists no caches (as in some virtual machines), hwloc still asks the
// processor.
TEST(Machine, FindsThisProcessorsInstructionCache) {
  const TMachineTopology topology;
  EXPECT_GE(topology.ProcessorCount(), 1);
  const std::vector<TCacheLevel> caches = topology.CachesOf(CurrentProcessor());
  ASSERT_FALSE(caches.empty());
  EXPECT_EQ(caches.front().level, 1) << Describe(caches);
  EXPECT_EQ(caches.front().kind, TCacheKind::Instruction) << Describe(caches);
  EXPECT_GE(caches.front().bytes, 4096u) << Describe(caches);
  EXPECT_FALSE(ProcessorBrand().empty());
}

TEST(Machine, BindingToAProcessorThatIsNotThereSaysWhichAre) {
  const TMachineTopology topology;
  for (int cpu : {-1, 100000}) {
    try {
      topology.BindThisThreadTo(cpu);
      ADD_FAILURE() << "bound to processor " << cpu;
    } catch (const std::runtime_error& error) {
      EXPECT_NE(std::string(error.what()).find("is not available to this process (available: "),
                std::string::npos)
          << error.what();
    }
  }
}

// A run's context names this moment, this host and processor and this program, and passes on
// what the run tells of itself.
TEST(Machine, ARunsContextNamesNowAndHereWithWhatTheRunTells) {
  const TMachineTopology topology =
      TMachineTopology::FromXml(ReadFile(TRELLION_TEST_DATA "/one-core-topology.xml"));
  const std::vector<TCacheLevel> caches{{1, TCacheKind::Instruction, 32768},
                                        {2, TCacheKind::Unified, 1 << 20}};
  const TClockSummary clock{2.1, 3.0, 3.5, 3.6};
  const QDateTime before = QDateTime::currentDateTime();
  const TRunContext context = MachineRunContext(topology, caches, 0, clock, 5);

  const QDateTime made =
      QDateTime::fromString(QString::fromStdString(context.dateTime), Qt::ISODate);
  ASSERT_TRUE(made.isValid()) << context.dateTime;
  EXPECT_LE(std::abs(before.secsTo(made)), 2) << context.dateTime;
  EXPECT_EQ(context.hostName, QSysInfo::machineHostName().toStdString());
  EXPECT_EQ(context.processor, ProcessorBrand());
  EXPECT_EQ(context.logicalProcessors, 1);
  EXPECT_EQ(context.boundProcessor, 0);
  EXPECT_EQ(Describe(context.caches), "L1i 32 KiB; L2 1 MiB; ");
  ASSERT_TRUE(context.clock.has_value());
  EXPECT_EQ(context.clock->coreGHzMedian, 3.5);
  EXPECT_EQ(context.passes, 5);
  EXPECT_FALSE(context.sweep.has_value());
  EXPECT_EQ(context.version, TRELLION_VERSION);

  // An estimate no processor could give is left out, so that the report stays readable.
  for (const TClockSummary& implausible :
       {TClockSummary{2.1, 3.0, 1e6, 2e6}, TClockSummary{2.1, 3.6, 3.5, 3.0},
        TClockSummary{0.001, 3.0, 3.5, 3.6}}) {
    EXPECT_FALSE(MachineRunContext(topology, caches, 0, implausible, 5).clock.has_value())
        << implausible.coreGHzMedian;
  }
}

// Each run gets an id of its own, this system's kernel release and the scheduler's ids from
// the environment; the rest where the system says it.
TEST(Machine, ARunsProvenanceNamesTheRunTheSystemAndTheScheduler) {
  ASSERT_EQ(setenv("SLURM_JOB_ID", "812", 1), 0);
  ASSERT_EQ(setenv("JOB_COMPLETION_INDEX", "3", 1), 0);
  ASSERT_EQ(setenv("SLURM_PROCID", "", 1), 0);  // empty: not given
  const TRunProvenance first = MachineProvenance(0);
  const TRunProvenance second = MachineProvenance(std::nullopt);
  unsetenv("SLURM_JOB_ID");
  unsetenv("JOB_COMPLETION_INDEX");
  unsetenv("SLURM_PROCID");
  EXPECT_EQ(first.runId.size(), 32u) << first.runId;
  EXPECT_EQ(first.runId.find_first_not_of("0123456789abcdef"), std::string::npos) << first.runId;
  EXPECT_NE(first.runId, second.runId);
  EXPECT_EQ(first.kernelRelease, QSysInfo::kernelVersion().toStdString());
  EXPECT_EQ(first.scheduler, (std::vector<std::pair<std::string, std::string>>{
                                 {"slurm_job_id", "812"}, {"kubernetes_index", "3"}}));
  // The process's own arguments, where a Qt application holds them.
  std::vector<std::string> arguments;
  if (QCoreApplication::instance()) {
    for (const QString& argument : QCoreApplication::arguments()) {
      arguments.push_back(argument.toStdString());
    }
  }
  EXPECT_EQ(first.commandLine, arguments);
  EXPECT_TRUE(first.labels.empty());
  // Where the system says them: SMT's state and a governor, as the kernel words them.
  if (first.governor.empty()) {
    EXPECT_FALSE(QFile::exists("/sys/devices/system/cpu/cpu0/cpufreq/scaling_governor"));
  }
  EXPECT_EQ(first.smt.has_value(), QFile::exists("/sys/devices/system/cpu/smt/active"));
  EXPECT_TRUE(MachineRunContext(TMachineTopology::FromXml(
                                    ReadFile(TRELLION_TEST_DATA "/one-core-topology.xml")),
                                {}, 0, {}, 5)
                  .provenance.has_value());
}

}  // namespace
}  // namespace trellion
