#include "machine/machine_context.h"

#include <QDateTime>
#include <QSysInfo>
#include <utility>

#include "machine/cpuid.h"

namespace trellion {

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
  return context;
}

}  // namespace trellion
