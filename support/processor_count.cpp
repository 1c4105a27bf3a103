#include "support/processor_count.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <iterator>
#include <new>
#include <optional>
#include <sstream>
#include <vector>

#include "support/row_bands.h"

#if defined(__linux__)
#include <sched.h>
#endif

namespace verix {

namespace {
// The whole file, or nothing when it cannot be read.
std::optional<std::string> fileText(const std::string& path) {
  std::ifstream file(path);
  if (!file) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(file), {});
}

std::string_view trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\n");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\n") - first + 1);
}

std::optional<long long> number(std::string_view text) {
  text = trimmed(text);
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// What `count` finds, or 0 (nothing known) where reading it runs out of
// memory.
template <typename Count>
int zeroWithoutMemory(Count count) noexcept {
  try {
    return count();
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

// The tighter of two quotas, 0 standing for none.
int tighter(int a, int b) { return a == 0 ? b : b == 0 ? a : std::min(a, b); }

// The tightest quota of group `path` and the groups above it, each read by
// `quotaAt(folder)` from the folder of the group under `mount`.
template <typename QuotaAt>
int quotaUpward(const std::string& mount, std::string path, QuotaAt quotaAt) {
  int quota = 0;
  for (;;) {
    while (!path.empty() && path.back() == '/') path.pop_back();
    quota = tighter(quota, quotaAt(mount + path));
    if (path.empty()) return quota;
    path.erase(path.rfind('/') == std::string::npos ? 0 : path.rfind('/'));
  }
}
}  // namespace

int quotaProcessors(long long quotaUs, long long periodUs) {
  if (quotaUs < 0 || periodUs <= 0) return 0;
  return static_cast<int>(std::max<long long>(quotaUs / periodUs, 1));
}

int quotaProcessorsOfCpuMax(std::string_view cpuMax) {
  cpuMax = trimmed(cpuMax);
  const size_t space = cpuMax.find(' ');
  if (space == std::string_view::npos) return 0;
  const std::optional<long long> quota = number(cpuMax.substr(0, space));
  const std::optional<long long> period = number(cpuMax.substr(space + 1));
  return quota && period ? quotaProcessors(*quota, *period) : 0;
}

int quotaProcessorsOfCfs(std::string_view quotaUs, std::string_view periodUs) {
  const std::optional<long long> quota = number(quotaUs);
  const std::optional<long long> period = number(periodUs);
  return quota && period ? quotaProcessors(*quota, *period) : 0;
}

int controlGroupProcessors(const std::string& root) {
  const std::optional<std::string> groups = fileText(root + "/proc/self/cgroup");
  if (!groups) return 0;
  const std::string mounts = root + "/sys/fs/cgroup";
  int quota = 0;
  std::istringstream lines(*groups);
  // Each line: hierarchy id, controllers, the group's path.
  for (std::string line; std::getline(lines, line);) {
    const size_t first = line.find(':');
    const size_t second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    const std::string controllers = line.substr(first + 1, second - first - 1);
    const std::string path = line.substr(second + 1);
    if (controllers.empty()) {
      quota = tighter(quota, quotaUpward(mounts, path, [](const std::string& folder) {
                        const std::optional<std::string> cpuMax = fileText(folder + "/cpu.max");
                        return cpuMax ? quotaProcessorsOfCpuMax(*cpuMax) : 0;
                      }));
      continue;
    }
    std::istringstream names(controllers);
    bool cpu = false;
    for (std::string name; std::getline(names, name, ',');) cpu |= name == "cpu";
    if (!cpu) continue;
    auto cfsQuota = [](const std::string& folder) {
      const std::optional<std::string> quotaUs = fileText(folder + "/cpu.cfs_quota_us");
      const std::optional<std::string> periodUs = fileText(folder + "/cpu.cfs_period_us");
      return quotaUs && periodUs ? quotaProcessorsOfCfs(*quotaUs, *periodUs) : 0;
    };
    // Mounted under the list of its controllers, or as "cpu" alone.
    quota = tighter(quota, quotaUpward(mounts + "/" + controllers, path, cfsQuota));
    if (controllers != "cpu") quota = tighter(quota, quotaUpward(mounts + "/cpu", path, cfsQuota));
  }
  return quota;
}

int affinityProcessors() {
#if defined(__linux__)
  // Room for more processors than a cpu_set_t holds, where the machine has them.
  for (int room = CPU_SETSIZE; room <= (1 << 16); room *= 2) {
    cpu_set_t* set = CPU_ALLOC(room);
    if (set == nullptr) break;
    const size_t bytes = CPU_ALLOC_SIZE(room);
    const int got = sched_getaffinity(0, bytes, set);
    const int count = got == 0 ? CPU_COUNT_S(bytes, set) : 0;
    CPU_FREE(set);
    if (got == 0) return std::max(count, 1);
    if (errno != EINVAL) break;
  }
#endif
#if VERIX_HAS_THREADS
  return std::max(static_cast<int>(std::thread::hardware_concurrency()), 1);
#else
  return 1;
#endif
}

int usableProcessors() noexcept {
  if (!VERIX_HAS_THREADS) return 1;
  return std::max(tighter(affinityProcessors(), zeroWithoutMemory([] { return controlGroupProcessors(""); })), 1);
}

}  // namespace verix
