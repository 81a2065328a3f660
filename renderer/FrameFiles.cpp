#include "renderer/FrameFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>

namespace renderer {
namespace {

namespace fs = std::filesystem;

constexpr char kTempMark[] = ".rodaveda-part-";

std::string HostName() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "localhost";
    // '/' cannot be in a file name; '@' separates the process from the host.
    for (char& c : name)
        if (c == '/' || c == '@') c = '_';
    return name;
}

// The temporary file being written, for the signal handler: a fixed buffer, since a handler
// may call nothing that allocates.
char gTempPath[4096];
std::atomic<bool> gTempActive{false};
bool gStopBeforeRename = false;

void RemoveTempAndDie(int sig) {
    if (gTempActive.load()) unlink(gTempPath);
    signal(sig, SIG_DFL);
    raise(sig);
}

struct ActiveTemp {
    explicit ActiveTemp(const std::string& path) {
        if (path.size() < sizeof gTempPath) {
            std::memcpy(gTempPath, path.c_str(), path.size() + 1);
            gTempActive.store(true);
        }
    }
    ~ActiveTemp() { gTempActive.store(false); }
    ActiveTemp(const ActiveTemp&) = delete;
    ActiveTemp& operator=(const ActiveTemp&) = delete;
};

std::string Reason(int err) { return std::strerror(err); }

bool WriteAll(int fd, const unsigned char* data, size_t size, int& err) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            err = errno;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

std::string TempPathFor(const std::string& target) {
    const fs::path t(target);
    std::string name(1, '.');
    name.append(t.filename().string());
    name.append(kTempMark);
    name.append(std::to_string(getpid()));
    name.push_back('@');
    name.append(HostName());
    return (t.parent_path() / name).string();
}

bool WriteFileAtomically(const std::string& target, const std::vector<unsigned char>& bytes, std::string& error) {
    const std::string temp = TempPathFor(target);
    ActiveTemp active(temp);
    const auto fail = [&](const std::string& what, int err) {
        unlink(temp.c_str());
        error = "cannot write \"" + target + "\": " + what + Reason(err);
        return false;
    };
    unlink(temp.c_str()); // this very process's own, from an attempt that failed before
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int err = errno;
        error = "cannot write \"" + target + "\": cannot create the temporary file \"" + temp + "\": " + Reason(err);
        return false;
    }
    int err = 0;
    if (!WriteAll(fd, bytes.data(), bytes.size(), err)) {
        close(fd);
        return fail("", err);
    }
    if (fsync(fd) != 0) {
        err = errno;
        close(fd);
        return fail("flushing to disk failed: ", err);
    }
    if (close(fd) != 0) return fail("", errno);
    if (gStopBeforeRename) raise(SIGSTOP);
    if (rename(temp.c_str(), target.c_str()) != 0) return fail("", errno);
    // The rename itself is on disk once the directory is; a failure here leaves a complete
    // file under its name, so it is not an error of the frame.
    const std::string dir = fs::path(target).parent_path().string();
    if (const int dfd = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dfd >= 0) {
        fsync(dfd);
        close(dfd);
    }
    return true;
}

int RemoveStaleTempFiles(const std::string& dir) {
    std::string host(1, '@');
    host.append(HostName());
    int removed = 0;
    std::error_code ec;
    for (fs::directory_iterator it(dir.empty() ? "." : dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() < host.size() || name[0] != '.' || name.compare(name.size() - host.size(), host.size(), host) != 0)
            continue;
        const size_t mark = name.rfind(kTempMark);
        if (mark == std::string::npos) continue;
        const std::string pid = name.substr(mark + sizeof kTempMark - 1, name.size() - host.size() - (mark + sizeof kTempMark - 1));
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos || pid.size() > 9) continue;
        const pid_t owner = static_cast<pid_t>(std::stol(pid));
        if (owner == getpid() || kill(owner, 0) == 0 || errno != ESRCH) continue; // still running, or not ours to judge
        std::error_code rec;
        if (it->is_regular_file(rec) && fs::remove(it->path(), rec)) ++removed;
    }
    return removed;
}

void InstallSignalCleanup() {
    // The fault signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL) are left to their default action and
    // to the sanitizers' reports; a later run removes what they leave.
    const int ending[] = {SIGHUP,  SIGINT,    SIGQUIT, SIGABRT, SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM,
                          SIGTERM, SIGSTKFLT, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS,  SIGTRAP};
    struct sigaction action {};
    action.sa_handler = RemoveTempAndDie;
    sigemptyset(&action.sa_mask);
    for (int sig : ending) sigaction(sig, &action, nullptr);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaction(sig, &action, nullptr);
    // Past a file-size limit the write fails with EFBIG and is reported like a full disk.
    signal(SIGXFSZ, SIG_IGN);
}

void StopBeforeRename(bool stop) { gStopBeforeRename = stop; }

} // namespace renderer
