#include "machine/machine_context.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QSysInfo>
#include <QUuid>
#include <cstdlib>
#include <utility>

#include "machine/cpuid.h"

namespace trellion {
namespace {

// The first line of a small system file, trimmed; empty where it cannot be read.
std::string FirstLineOf(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return "";
  return file.readLine(4096).trimmed().toStdString();
}

// The microcode revision /proc/cpuinfo gives for `processor`, or for the first where none is
// bound; empty where the kernel does not say (some virtual machines).
std::string MicrocodeOf(std::optional<int> processor) {
  QFile file("/proc/cpuinfo");
  if (!file.open(QIODevice::ReadOnly)) return "";
  int current = -1;
  while (!file.atEnd()) {
    const QByteArray line = file.readLine(4096);
    const qsizetype colon = line.indexOf(':');
    if (colon < 0) continue;
    const QByteArray key = line.left(colon).trimmed();
    if (key == "processor") current = line.mid(colon + 1).trimmed().toInt();
    if (key == "microcode" && (!processor || current == *processor)) {
      return line.mid(colon + 1).trimmed().toStdString();
    }
  }
  return "";
}

// The scheduler's identifiers of the run, where its environment holds them. Kubernetes gives a
// pod its node and name only through the downward API, which the Job's manifest maps to these.
std::vector<std::pair<std::string, std::string>> SchedulerIds() {
  static constexpr std::pair<const char*, const char*> Variables[] = {
      {"SLURM_JOB_ID", "slurm_job_id"},
      {"SLURM_ARRAY_JOB_ID", "slurm_array_job_id"},
      {"SLURM_ARRAY_TASK_ID", "slurm_array_task_id"},
      {"SLURM_PROCID", "slurm_task"},
      {"SLURMD_NODENAME", "slurm_node"},
      {"TRELLION_KUBERNETES_NODE", "kubernetes_node"},
      {"TRELLION_KUBERNETES_POD", "kubernetes_pod"},
      {"JOB_COMPLETION_INDEX", "kubernetes_index"},
  };
  std::vector<std::pair<std::string, std::string>> ids;
  for (const auto& [variable, key] : Variables) {
    const char* value = std::getenv(variable);
    if (value && *value) ids.emplace_back(key, value);
  }
  return ids;
}

}  // namespace

TRunProvenance MachineProvenance(std::optional<int> processor) {
  TRunProvenance provenance;
  provenance.runId = QUuid::createUuid().toString(QUuid::Id128).toStdString();
  provenance.kernelRelease = QSysInfo::kernelVersion().toStdString();
  provenance.microcode = MicrocodeOf(processor);
  const std::string smt = FirstLineOf("/sys/devices/system/cpu/smt/active");
  if (smt == "0" || smt == "1") provenance.smt = smt == "1";
  provenance.governor = FirstLineOf(QString("/sys/devices/system/cpu/cpu%1/cpufreq/scaling_governor")
                                        .arg(processor.value_or(0)));
  provenance.scheduler = SchedulerIds();
  if (QCoreApplication::instance()) {
    for (const QString& argument : QCoreApplication::arguments()) {
      provenance.commandLine.push_back(argument.toStdString());
    }
  }
  return provenance;
}

TRunContext MachineRunContext(const TMachineTopology& thisMachine, std::vector<TCacheLevel> caches,
                              std::optional<int> boundProcessor, const TClockSummary& clock,
                              const TPassRule& passes) {
  TRunContext context;
  const QDateTime now = QDateTime::currentDateTime();
  context.dateTime = now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODate).toStdString();
  context.hostName = QSysInfo::machineHostName().toStdString();
  context.processor = ProcessorBrand();
  context.logicalProcessors = thisMachine.ProcessorCount();
  context.boundProcessor = boundProcessor;
  context.caches = std::move(caches);
  context.identity = ProcessorIdentityFrom(ReadCpuid);
  context.tlbs = TlbLevelsFrom(ReadCpuid);
  // An estimate no processor could give would make the report unreadable; the run then reports
  // rates per tick only.
  if (ClockIsPlausible(clock)) context.clock = clock;
  context.passes = passes.passes;
  context.settling = passes.settle;
  if (passes.settle) context.minTimeSeconds = passes.minSeconds;
  context.version = TRELLION_VERSION;
  context.provenance = MachineProvenance(boundProcessor);
  return context;
}

}  // namespace trellion
