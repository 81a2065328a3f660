// The renderer's default thread count: the processors the process may use, from its affinity
// and its control group's CPU quota, never the machine's core count.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "renderer/Cpus.h"
#include "tests/native/renderer/RunRenderer.h"

namespace {

using namespace renderer;
using namespace renderer_test;

TEST(Cpus, QuotaTextsGiveProcessors) {
    struct Case {
        const char* cpuMax;
        double cpus;
    };
    const Case v2[] = {{"max 100000", 0}, {"200000 100000", 2}, {"150000 100000\n", 1.5}, {"50000 100000", 0.5},
                       {"400000", 4}, {"", 0}, {"max", 0}, {"-1 100000", 0}, {"abc 100000", 0}, {"100000 0", 0}};
    for (const Case& c : v2) EXPECT_DOUBLE_EQ(CpusFromCpuMax(c.cpuMax), c.cpus) << c.cpuMax;
    EXPECT_DOUBLE_EQ(CpusFromCfsQuota("-1", "100000"), 0);
    EXPECT_DOUBLE_EQ(CpusFromCfsQuota("300000", "100000"), 3);
    EXPECT_DOUBLE_EQ(CpusFromCfsQuota("25000", "50000"), 0.5);
    EXPECT_DOUBLE_EQ(CpusFromCfsQuota("", ""), 0);
}

// A hierarchy of control groups laid out in a scratch folder, found through a mountinfo text as
// the kernel writes it: the lowest quota from the process's group up to the mount counts.
TEST(Cpus, TheLowestQuotaOnTheWayUpCounts) {
    ScratchDir dir;
    const auto write = [&](const std::string& path, const std::string& text) {
        fs::create_directories(fs::path(dir / path).parent_path());
        std::ofstream(dir / path) << text << "\n";
    };
    const std::string v2 = dir / "v2", v1 = dir / "v1";
    const std::string mountinfo =
        "32 23 0:29 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
        "42 32 0:39 / " + v2 + " rw,relatime - cgroup2 cgroup2 rw\n"
        "33 32 0:30 / " + v1 + " rw,relatime - cgroup cgroup rw,cpu,cpuacct\n";
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;
        std::string selfCgroup;
        int limit;
    };
    const std::vector<Case> cases = {
        {"no quota anywhere", {{"v2/job/cpu.max", "max 100000"}}, "0::/job\n", 0},
        {"the group's own", {{"v2/job/cpu.max", "250000 100000"}}, "0::/job\n", 3},
        {"a parent's, lower", {{"v2/a/cpu.max", "100000 100000"}, {"v2/a/b/cpu.max", "400000 100000"}}, "0::/a/b\n", 1},
        {"the child's, lower", {{"v2/a/cpu.max", "800000 100000"}, {"v2/a/b/cpu.max", "200000 100000"}}, "0::/a/b\n", 2},
        {"cgroup v1", {{"v1/slurm/job/cpu.cfs_quota_us", "600000"}, {"v1/slurm/job/cpu.cfs_period_us", "100000"}},
         "4:cpu,cpuacct:/slurm/job\n0::/\n", 6},
        {"v1 without quota", {{"v1/j/cpu.cfs_quota_us", "-1"}, {"v1/j/cpu.cfs_period_us", "100000"}}, "2:cpu,cpuacct:/j\n", 0},
        {"both: the lower", {{"v2/x/cpu.max", "500000 100000"}, {"v1/y/cpu.cfs_quota_us", "200000"},
                             {"v1/y/cpu.cfs_period_us", "100000"}}, "3:cpuacct,cpu:/y\n0::/x\n", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(v1);
        fs::remove_all(v2);
        for (const auto& [path, text] : c.files) write(path, text);
        EXPECT_EQ(CgroupCpuLimit(mountinfo, c.selfCgroup), c.limit);
    }
}

// As taskset does: a process bound to one CPU starts one worker, whatever the machine has.
TEST(Cpus, AffinityBoundsTheDefault) {
    const pid_t pid = fork();
    if (pid == 0) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(0, &one);
        _exit(sched_setaffinity(0, sizeof one, &one) == 0 ? AvailableCpus() : 100);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_GE(AvailableCpus(), 1);
}

// Under taskset the renderer takes "--threads 0" (automatic) and renders the frame that one and
// several threads render.
TEST(Cpus, RendererUnderTasksetRendersTheSameFrame) {
    if (std::system("taskset -c 0 true >/dev/null 2>&1") != 0) GTEST_SKIP() << "taskset is not available";
    ScratchDir dir;
    const std::vector<std::string> look = {"--size", "160x90", "--set", "Geometry=Ellipse", "--set", "Repeat Mode=Mirror"};
    const auto render = [&](const std::string& name, const std::vector<std::string>& more) {
        std::vector<std::string> args = look;
        args.insert(args.end(), more.begin(), more.end());
        args.insert(args.end(), {"-o", dir / name});
        return RunRenderer(args);
    };
    ASSERT_EQ(render("one.png", {"--threads", "1"}).code, 0);
    ASSERT_EQ(render("four.png", {"--threads", "4"}).code, 0);
    // taskset runs the renderer as its own program: the command line as a farm writes it.
    const std::string command = std::string("taskset -c 0 ") + RODAVEDA_RENDER_EXE + " --size 160x90 --set Geometry=Ellipse "
                                "--set 'Repeat Mode=Mirror' --threads 0 -o " + (dir / "auto.png");
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(Slurp(dir.path / "auto.png"), Slurp(dir.path / "one.png"));
    EXPECT_EQ(Slurp(dir.path / "four.png"), Slurp(dir.path / "one.png"));
    EXPECT_EQ(render("bad.png", {"--threads", "-1"}).code, 2);
}

} // namespace
