// How many processors this process may use: the CPUs its affinity allows (taskset, a batch
// system's binding), lowered by the CPU quota of its control group (a container's or a job's
// limit, cgroup v2 "cpu.max" or v1 "cpu.cfs_quota_us"). The machine's core count is the wrong
// default on a shared node: the process would run more threads than it is given time for.
#pragma once

#include <string>
#include <string_view>

namespace renderer {

// Processors a cgroup v2 "cpu.max" text allows ("150000 100000" is 1.5); 0 for "max" (no limit)
// or text that is no quota.
double CpusFromCpuMax(std::string_view cpuMax);

// The same for cgroup v1's quota and period (microseconds); a quota of -1 is no limit (0).
double CpusFromCfsQuota(std::string_view quotaUs, std::string_view periodUs);

// The lowest quota on the way from this process's control group up to the hierarchy's root,
// in whole processors (rounded up), or 0 when there is none. `mountinfo` and `selfCgroup` are
// the texts of /proc/self/mountinfo and /proc/self/cgroup; the files are read where they say.
int CgroupCpuLimit(std::string_view mountinfo, std::string_view selfCgroup);

// The worker threads to start by default: the CPUs of the affinity mask, at most the cgroup
// quota, at least 1.
int AvailableCpus();

} // namespace renderer
