// How many processors this process has to itself: those its affinity mask
// lets it run on, and no more than its control group's CPU quota pays for.
// The machine's own count says nothing about either.
#pragma once

#include <string>
#include <string_view>

namespace verix {

// The processors the process may use: the fewer of its affinity mask's and
// its control group's quota's, at least 1; 1 where there are no threads.
// Threads ask too, so it never throws: without memory to read the quota,
// the mask alone counts.
int usableProcessors() noexcept;

// The processors in the calling thread's affinity mask, at least 1.
int affinityProcessors();

// The whole processors a quota of `quotaUs` in every `periodUs` pays for,
// at least 1; 0 for no quota (a negative quota, or a period of 0). A part
// of a processor is left out: a thread on it would wait for the rest.
int quotaProcessors(long long quotaUs, long long periodUs);
// The same from the contents of a cgroup v2 `cpu.max` ("max 100000",
// "150000 100000"), or of v1's `cpu.cfs_quota_us` and `cpu.cfs_period_us`;
// 0 for no quota, or contents that do not read as one.
int quotaProcessorsOfCpuMax(std::string_view cpuMax);
int quotaProcessorsOfCfs(std::string_view quotaUs, std::string_view periodUs);
// The quota of the control group of this process and of the groups above
// it, the tightest, as the files under `root` (the system's "/") hold
// them: proc/self/cgroup, and the groups' files where systems mount them,
// sys/fs/cgroup for v2 and sys/fs/cgroup/<controllers> for v1. 0 where none
// sets a quota.
int controlGroupProcessors(const std::string& root);

}  // namespace verix
