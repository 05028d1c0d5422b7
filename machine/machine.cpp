#include "machine/machine.h"

#include <unistd.h>

#include <cpuid.h>
#include <hwloc.h>
#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "measure/system_error.h"

namespace trellion {
namespace {

// A bitmap that frees itself.
struct TBitmap {
  TBitmap() : bitmap(hwloc_bitmap_alloc()) {
    if (bitmap == nullptr) throw std::bad_alloc();
  }
  ~TBitmap() { hwloc_bitmap_free(bitmap); }
  TBitmap(const TBitmap&) = delete;
  TBitmap& operator=(const TBitmap&) = delete;
  hwloc_bitmap_t bitmap;
};

// "0-3,6".
std::string ProcessorList(hwloc_const_bitmap_t set) {
  char* text = nullptr;
  if (hwloc_bitmap_list_asprintf(&text, set) < 0 || text == nullptr) return "unknown";
  std::string list(text);
  std::free(text);
  return list;
}

TCacheKind KindOf(hwloc_obj_cache_type_t type) {
  switch (type) {
    case HWLOC_OBJ_CACHE_INSTRUCTION:
      return TCacheKind::Instruction;
    case HWLOC_OBJ_CACHE_DATA:
      return TCacheKind::Data;
    case HWLOC_OBJ_CACHE_UNIFIED:
      break;
  }
  return TCacheKind::Unified;
}

}  // namespace

struct TMachineTopology::TState {
  hwloc_topology_t topology = nullptr;
  ~TState() {
    if (topology) hwloc_topology_destroy(topology);
  }
  // hwloc leaves instruction caches out unless asked; they are what this program measures.
  bool Init() {
    return hwloc_topology_init(&topology) == 0 &&
           hwloc_topology_set_icache_types_filter(topology, HWLOC_TYPE_FILTER_KEEP_ALL) == 0;
  }
};

TMachineTopology::TMachineTopology(std::unique_ptr<TState> state) : state_(std::move(state)) {}

TMachineTopology::TMachineTopology() : state_(std::make_unique<TState>()) {
  if (!state_->Init() || hwloc_topology_load(state_->topology) != 0) {
    ThrowSystemError(errno, "cannot read this machine's topology");
  }
}

TMachineTopology TMachineTopology::FromXml(std::string_view xml) {
  auto state = std::make_unique<TState>();
  if (!state->Init() ||
      hwloc_topology_set_xmlbuffer(state->topology, xml.data(), static_cast<int>(xml.size())) !=
          0 ||
      hwloc_topology_load(state->topology) != 0) {
    throw std::runtime_error("cannot read the topology from XML");
  }
  return TMachineTopology(std::move(state));
}

TMachineTopology::~TMachineTopology() = default;
TMachineTopology::TMachineTopology(TMachineTopology&& other) noexcept = default;

std::vector<TCacheLevel> TMachineTopology::CachesOf(int cpu) const {
  std::vector<TCacheLevel> caches;
  if (cpu < 0) return caches;
  const hwloc_obj_t processor =
      hwloc_get_pu_obj_by_os_index(state_->topology, static_cast<unsigned>(cpu));
  for (hwloc_obj_t object = processor ? processor->parent : nullptr; object != nullptr;
       object = object->parent) {
    if (!hwloc_obj_type_is_cache(object->type)) continue;
    caches.push_back({static_cast<int>(object->attr->cache.depth), KindOf(object->attr->cache.type),
                      object->attr->cache.size});
  }
  std::stable_sort(caches.begin(), caches.end(), [](const TCacheLevel& a, const TCacheLevel& b) {
    return a.level != b.level ? a.level < b.level : a.kind > b.kind;
  });
  return caches;
}

int TMachineTopology::ProcessorCount() const {
  return hwloc_get_nbobjs_by_type(state_->topology, HWLOC_OBJ_PU);
}

namespace {

// The first processor of `set` that is online and that this process may use, or -1.
int FirstUsable(hwloc_topology_t topology, hwloc_const_bitmap_t set) {
  const TBitmap usable;
  hwloc_bitmap_and(usable.bitmap, set, hwloc_topology_get_topology_cpuset(topology));
  hwloc_bitmap_and(usable.bitmap, usable.bitmap, hwloc_topology_get_allowed_cpuset(topology));
  return hwloc_bitmap_first(usable.bitmap);
}

}  // namespace

std::vector<TMachineCoreKind> TMachineTopology::CoreKinds() const {
  const int count = hwloc_cpukinds_get_nr(state_->topology, 0);
  std::vector<TMachineCoreKind> kinds;
  for (int index = 0; index < count; ++index) {
    const TBitmap set;
    int efficiency = -1;
    unsigned infoCount = 0;
    hwloc_info_s* infos = nullptr;
    if (hwloc_cpukinds_get_info(state_->topology, static_cast<unsigned>(index), set.bitmap,
                                &efficiency, &infoCount, &infos, 0) != 0) {
      ThrowSystemError(errno, "cannot read kind " + std::to_string(index) + " of core");
    }
    TMachineCoreKind& entry = kinds.emplace_back();
    entry.kind.index = index;
    entry.kind.kinds = count;
    if (efficiency >= 0) entry.kind.rank = efficiency;
    entry.kind.processors = ProcessorList(set.bitmap);
    for (unsigned i = 0; i < infoCount; ++i) {
      entry.kind.infos.emplace_back(infos[i].name, infos[i].value);
    }
    const int first = FirstUsable(state_->topology, set.bitmap);
    if (first >= 0) entry.firstUsable = first;
  }
  return kinds;
}

std::optional<TCoreKind> TMachineTopology::CoreKindOf(int cpu) const {
  if (cpu < 0) return std::nullopt;
  std::vector<TMachineCoreKind> kinds = CoreKinds();
  if (kinds.size() < 2) return std::nullopt;
  const TBitmap only;
  hwloc_bitmap_only(only.bitmap, static_cast<unsigned>(cpu));
  const int index = hwloc_cpukinds_get_by_cpuset(state_->topology, only.bitmap, 0);
  if (index < 0 || index >= static_cast<int>(kinds.size())) return std::nullopt;
  return std::move(kinds[static_cast<std::size_t>(index)].kind);
}

int TMachineTopology::FirstUsableProcessor() const {
  const int first =
      FirstUsable(state_->topology, hwloc_topology_get_topology_cpuset(state_->topology));
  if (first < 0) throw std::runtime_error("hwloc reports no processor that this process may use");
  return first;
}

std::vector<int> TMachineTopology::UsableProcessors() const {
  const TBitmap usable;
  hwloc_bitmap_and(usable.bitmap, hwloc_topology_get_topology_cpuset(state_->topology),
                   hwloc_topology_get_allowed_cpuset(state_->topology));
  std::vector<int> processors;
  for (int cpu = hwloc_bitmap_first(usable.bitmap); cpu >= 0;
       cpu = hwloc_bitmap_next(usable.bitmap, cpu)) {
    processors.push_back(cpu);
  }
  return processors;
}

std::vector<int> TMachineTopology::CoreSiblingsOf(int cpu) const {
  std::vector<int> siblings;
  if (cpu < 0) return siblings;
  const hwloc_obj_t processor =
      hwloc_get_pu_obj_by_os_index(state_->topology, static_cast<unsigned>(cpu));
  const hwloc_obj_t core =
      processor ? hwloc_get_ancestor_obj_by_type(state_->topology, HWLOC_OBJ_CORE, processor)
                : nullptr;
  if (core == nullptr || core->cpuset == nullptr) return siblings;
  for (int other = hwloc_bitmap_first(core->cpuset); other >= 0;
       other = hwloc_bitmap_next(core->cpuset, other)) {
    if (other != cpu) siblings.push_back(other);
  }
  return siblings;
}

void TMachineTopology::BindThisThreadTo(int cpu) const {
  const hwloc_const_cpuset_t allowed = hwloc_topology_get_allowed_cpuset(state_->topology);
  if (cpu < 0 || !hwloc_bitmap_isset(allowed, static_cast<unsigned>(cpu))) {
    throw std::runtime_error(
        "processor " + std::to_string(cpu) +
        " is not available to this process (available: " + ProcessorList(allowed) + ")");
  }
  const TBitmap only;
  hwloc_bitmap_only(only.bitmap, static_cast<unsigned>(cpu));
  if (hwloc_set_cpubind(state_->topology, only.bitmap, HWLOC_CPUBIND_THREAD) != 0) {
    ThrowSystemError(errno, "cannot keep the run on processor " + std::to_string(cpu));
  }
}

std::string ProcessorBrand() {
  unsigned int highest = __get_cpuid_max(0x80000000, nullptr);
  if (highest < 0x80000004) return "";
  char brand[49] = {};
  for (unsigned int leaf = 0; leaf < 3; ++leaf) {
    unsigned int registers[4];
    __cpuid(0x80000002 + leaf, registers[0], registers[1], registers[2], registers[3]);
    std::memcpy(brand + 16 * leaf, registers, sizeof registers);
  }
  std::string text(brand);
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

bool ProcessorReportsHypervisor() {
  unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
  return (ecx >> 31) & 1;
}

TSystemCounters ParseSystemCounters(std::string_view procStat, std::optional<int> cpu,
                                    double ticksPerSecond, const std::vector<int>& others) {
  const std::string cpuName = cpu ? "cpu" + std::to_string(*cpu) : "cpu";
  std::vector<std::string> otherNames;
  for (const int other : others) otherNames.push_back("cpu" + std::to_string(other));
  TSystemCounters counters;
  std::istringstream lines{std::string(procStat)};
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string name;
    fields >> name;
    const bool other = std::find(otherNames.begin(), otherNames.end(), name) != otherNames.end();
    if (name == cpuName || other) {
      // user nice system idle iowait irq softirq steal ...
      long long times[8] = {};
      for (long long& time : times) fields >> time;
      if (!fields) continue;
      if (name == cpuName) counters.stealSeconds = static_cast<double>(times[7]) / ticksPerSecond;
      if (other) {
        const double busy =
            static_cast<double>(times[0] + times[1] + times[2] + times[5] + times[6]);
        counters.others.busy += busy / ticksPerSecond;
        counters.others.all +=
            (busy + static_cast<double>(times[3] + times[4] + times[7])) / ticksPerSecond;
      }
    } else if (name == "procs_running") {
      fields >> counters.runnable;
    }
  }
  return counters;
}

TSystemCounters ReadSystemCounters(std::optional<int> cpu, const std::vector<int>& others) {
  std::ifstream file("/proc/stat");
  std::ostringstream text;
  text << file.rdbuf();
  return ParseSystemCounters(text.str(), cpu, static_cast<double>(sysconf(_SC_CLK_TCK)), others);
}

std::optional<double> BusyShare(const TProcessorTimes& before, const TProcessorTimes& after) {
  const double all = after.all - before.all;
  if (!(all > 0)) return std::nullopt;
  return std::clamp((after.busy - before.busy) / all, 0.0, 1.0);
}

int CurrentProcessor() {
  return sched_getcpu();
}

std::int64_t CodePageBytes() {
  return sysconf(_SC_PAGESIZE);
}

std::string TransparentHugePages() {
  // The file lists the choices with the one in force in brackets: "always [madvise] never".
  std::ifstream file("/sys/kernel/mm/transparent_hugepage/enabled");
  std::string line;
  std::getline(file, line);
  const std::size_t open = line.find('['), close = line.find(']');
  if (open == std::string::npos || close == std::string::npos || close < open) return "";
  return line.substr(open + 1, close - open - 1);
}

}  // namespace trellion
