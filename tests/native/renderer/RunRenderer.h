// Runs the built rodaveda-render as a user or a farm runs it: its own process, stdout and
// stderr captured, optionally under resource limits, and optionally signalled at the moment
// a finished file waits under its temporary name (the hidden --stop-before-rename).
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/native/renderer/TestFiles.h"

namespace renderer_test {

struct Outcome {
    int code = -1; // the exit code, or 128 + the signal that ended the process
    std::string out;
    std::string err;
};

struct RunLimits {
    rlim_t fileSize = RLIM_INFINITY;     // RLIMIT_FSIZE, bytes
    rlim_t addressSpace = RLIM_INFINITY; // RLIMIT_AS, bytes
    int signalAtRename = 0;              // sent once the process stops before a rename
    // Runs the build of the renderer made without sanitizers, whose shadow memory would take
    // the address-space limit (the same program as RODAVEDA_RENDER_EXE where nothing is sanitized).
    bool unsanitized = false;
};

inline std::string Slurp(const fs::path& p) {
    std::ifstream f(p);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

inline Outcome RunRenderer(const std::vector<std::string>& args, const RunLimits& limits = {}) {
    static ScratchDir logs;
    const std::string outLog = logs / "stdout", errLog = logs / "stderr";
    std::vector<std::string> all = {limits.unsanitized ? RODAVEDA_UNSANITIZED_RENDER_EXE : RODAVEDA_RENDER_EXE};
    all.insert(all.end(), args.begin(), args.end());
    if (limits.signalAtRename != 0) all.push_back("--stop-before-rename");
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    Outcome o;
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open(outLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        dup2(err, 2);
        const rlimit fsize{limits.fileSize, limits.fileSize}, as{limits.addressSpace, limits.addressSpace};
        setrlimit(RLIMIT_FSIZE, &fsize);
        setrlimit(RLIMIT_AS, &as);
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (pid < 0) return o;
    int status = 0;
    if (limits.signalAtRename != 0) {
        waitpid(pid, &status, WUNTRACED);
        if (WIFSTOPPED(status)) {
            kill(pid, limits.signalAtRename);
            kill(pid, SIGCONT);
            waitpid(pid, &status, 0);
        }
    } else {
        waitpid(pid, &status, 0);
    }
    o.code = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
    o.out = Slurp(outLog);
    o.err = Slurp(errLog);
    return o;
}

} // namespace renderer_test
