/*
 * Works out a processor count from three sources: the hardware count, the affinity mask that
 * replaces it, and the cgroup quota that can only lower it. The quota path is pure text work until
 * LowestQuota: FindHierarchy finds where a hierarchy is mounted, FindGroup finds this process's
 * path in it, and LowestQuota joins the two and reads the quota files folder by folder.
 * Throughout, 0 means "no quota" rather than "no processors", so each comparison for the lowest
 * value tests for it first. Nothing is kept between calls.
 */
#include "renderer/Cpus.h"

#include <sched.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "renderer/TextValues.h"

namespace renderer {
namespace {

namespace fs = std::filesystem;

// Gives the first line, trimmed; a file that cannot be opened gives an empty string and no error,
// so a folder without quota files does not stop the walk in LowestQuota.
std::string ReadSmallFile(const fs::path& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return std::string(Trim(text.str().substr(0, text.str().find('\n'))));
}

// The result has at least one part, since empty text gives one empty part, and neighbouring
// separators give empty parts between them. The parts are views into the caller's text and must
// not outlive it.
std::vector<std::string_view> Split(std::string_view text, char by) {
    std::vector<std::string_view> parts;
    while (true) {
        const size_t at = text.find(by);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + 1);
    }
}

bool Contains(const std::vector<std::string_view>& list, std::string_view word) {
    return std::find(list.begin(), list.end(), word) != list.end();
}

// A mounted hierarchy: where it is mounted and which cgroup path its mount shows as its root
// (a container sees its own group as "/").
struct Hierarchy {
    std::string mountPoint;
    std::string root;
};

// The cgroup v2 hierarchy (cpuController false) or the v1 hierarchy carrying the "cpu"
// controller, from /proc/self/mountinfo: "id parent dev root mountpoint opts - fstype source superopts".
bool FindHierarchy(std::string_view mountinfo, bool cpuController, Hierarchy& found) {
    for (std::string_view line : Split(mountinfo, '\n')) {
        // The number of optional fields before the dash varies, so the fields after it are counted
        // from the dash and not from the start of the line.
        const size_t dash = line.find(" - ");
        if (dash == std::string_view::npos) continue;
        const std::vector<std::string_view> before = Split(line.substr(0, dash), ' ');
        const std::vector<std::string_view> after = Split(line.substr(dash + 3), ' ');
        if (before.size() < 5 || after.size() < 3) continue;
        const bool v2 = after[0] == "cgroup2";
        const bool v1cpu = after[0] == "cgroup" && Contains(Split(after[2], ','), "cpu");
        if (cpuController ? v1cpu : v2) {
            found = {std::string(before[4]), std::string(before[3])};
            return true;
        }
    }
    return false;
}

// This process's group in the hierarchy: "0::/path" for v2, "N:a,cpu,b:/path" for v1.
bool FindGroup(std::string_view selfCgroup, bool cpuController, std::string& group) {
    for (std::string_view line : Split(selfCgroup, '\n')) {
        const size_t first = line.find(':');
        const size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
        if (second == std::string_view::npos) continue;
        const std::string_view controllers = line.substr(first + 1, second - first - 1);
        // A v1 line lists its controllers, while the v2 line is the one with hierarchy number 0
        // and an empty list.
        if (cpuController ? Contains(Split(controllers, ','), "cpu") : (line.substr(0, first) == "0" && controllers.empty())) {
            group = std::string(line.substr(second + 1));
            return true;
        }
    }
    return false;
}

// The lowest non-zero quota from the group's folder up to the mount point.
double LowestQuota(const Hierarchy& h, const std::string& group, bool v1) {
    fs::path relative = group;
    // With a root of "/a/b" and a group of "/a/b/job", "/job" is left to look up below the mount
    // point.
    if (h.root != "/" && group.rfind(h.root, 0) == 0) relative = group.substr(h.root.size());
    else if (h.root != "/") relative = "/"; // the group lies outside what this mount shows
    const fs::path top = fs::path(h.mountPoint);
    // The leading slash has to go: joining an absolute path with operator/ would discard the mount
    // point.
    fs::path dir = relative.relative_path().empty() ? top : top / relative.relative_path();
    double lowest = 0;
    while (true) {
        const double cpus = v1 ? CpusFromCfsQuota(ReadSmallFile(dir / "cpu.cfs_quota_us"), ReadSmallFile(dir / "cpu.cfs_period_us"))
                               : CpusFromCpuMax(ReadSmallFile(dir / "cpu.max"));
        if (cpus > 0 && (lowest == 0 || cpus < lowest)) lowest = cpus;
        // The length test also ends the walk where the mount point is spelled differently, for
        // example with a trailing slash, and the paths never compare equal.
        if (dir == top || dir.parent_path() == dir || dir.string().size() <= top.string().size()) break;
        dir = dir.parent_path();
    }
    return lowest;
}

std::string ReadWhole(const char* path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

} // namespace

double CpusFromCpuMax(std::string_view cpuMax) {
    const std::vector<std::string_view> parts = Split(Trim(cpuMax.substr(0, cpuMax.find('\n'))), ' ');
    double quota = 0, period = 100000; // the kernel's default period
    if (parts.empty() || parts[0] == "max" || !ParseReal(parts[0], quota) || quota <= 0) return 0;
    // A missing period keeps the default, so "150000" alone gives 1.5, but a period that is
    // present and unreadable voids the whole quota.
    if (parts.size() > 1 && (!ParseReal(parts[1], period) || period <= 0)) return 0;
    return quota / period;
}

double CpusFromCfsQuota(std::string_view quotaUs, std::string_view periodUs) {
    quotaUs = quotaUs.substr(0, quotaUs.find('\n'));
    periodUs = periodUs.substr(0, periodUs.find('\n'));
    double quota = 0, period = 0;
    if (!ParseReal(quotaUs, quota) || quota <= 0 || !ParseReal(periodUs, period) || period <= 0) return 0;
    return quota / period;
}

int CgroupCpuLimit(std::string_view mountinfo, std::string_view selfCgroup) {
    double lowest = 0;
    // Both versions can be mounted at once, with the cpu controller on either, so both are
    // searched and the lower quota wins.
    for (const bool v1 : {false, true}) {
        Hierarchy h;
        std::string group;
        if (!FindHierarchy(mountinfo, v1, h) || !FindGroup(selfCgroup, v1, group)) continue;
        const double cpus = LowestQuota(h, group, v1);
        if (cpus > 0 && (lowest == 0 || cpus < lowest)) lowest = cpus;
    }
    // A quota of 1.5 processors still lets two threads share it usefully.
    return lowest > 0 ? static_cast<int>(std::ceil(lowest)) : 0;
}

int AvailableCpus() {
    int cpus = static_cast<int>(std::thread::hardware_concurrency());
    cpu_set_t set;
    CPU_ZERO(&set);
    // If the call fails, the hardware count stays; that may itself be 0 when unknown, which the
    // final max covers.
    if (sched_getaffinity(0, sizeof set, &set) == 0) cpus = CPU_COUNT(&set);
    const int quota = CgroupCpuLimit(ReadWhole("/proc/self/mountinfo"), ReadWhole("/proc/self/cgroup"));
    if (quota > 0) cpus = std::min(cpus, quota);
    return std::max(cpus, 1);
}

} // namespace renderer
