#include "renderer/FrameFiles.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace renderer {
namespace {

namespace fs = std::filesystem;

constexpr char kTempMark[] = ".rodaveda-part-";
constexpr size_t kTempRandomDigits = 16;
// Room for the mark and the random digits within a file name's 255 bytes.
constexpr size_t kMaxTempStem = 200;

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

// Marks the named temporary file for the signal handler while it exists.
struct ActiveTemp {
    void Set(const std::string& path) {
        if (path.size() < sizeof gTempPath) {
            std::memcpy(gTempPath, path.c_str(), path.size() + 1);
            gTempActive.store(true);
        }
    }
    ActiveTemp() = default;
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

// ".NAME.rodaveda-part-" and sixteen random hexadecimal digits, beside `target`.
std::string RandomTempPath(const fs::path& target) {
    uint64_t random = 0;
    while (getrandom(&random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
    }
    char digits[kTempRandomDigits + 1];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(random));
    std::string name(1, '.');
    name.append(target.filename().string().substr(0, kMaxTempStem));
    name.append(kTempMark);
    name.append(digits);
    return (target.parent_path() / name).string();
}

bool IsTempName(const std::string& name) {
    const size_t mark = name.rfind(kTempMark);
    if (name.empty() || name[0] != '.' || mark == std::string::npos) return false;
    const size_t digits = mark + sizeof kTempMark - 1;
    return name.size() == digits + kTempRandomDigits &&
           name.find_first_not_of("0123456789abcdef", digits) == std::string::npos;
}

bool SameInode(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

constexpr int kMaxSymlinks = 40;

} // namespace

FailureKind FailureKindOf(int systemError) {
    switch (systemError) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG: // a file-size limit, met like a full disk
    case EIO:
    case ENOMEM:
    case ENOBUFS:
    case ENFILE:
    case EMFILE:
    case EAGAIN:
    case EINTR:
    case EBUSY:
    case ETIMEDOUT:
    case ESTALE:
    case ENOLCK:
    case EPIPE: // the reader went away
    case ENETDOWN:
    case ENETUNREACH:
    case ECONNRESET:
    case EHOSTUNREACH:
    case EREMOTEIO:
        return FailureKind::Machine;
    default:
        return FailureKind::Command;
    }
}

bool ResolveWriteTarget(const std::string& path, WriteTarget& target, std::string& error, bool folderToBeMade) {
    target = {};
    if (path == kStandardOutput) {
        target.kind = WriteTarget::Stdout;
        return true;
    }
    fs::path p = path;
    struct stat st {};
    bool exists = false;
    for (int hops = 0;; ++hops) {
        if (lstat(p.c_str(), &st) != 0) {
            if (errno != ENOENT) {
                error = "cannot write \"" + path + "\": " + Reason(errno);
                return false;
            }
            break;
        }
        if (!S_ISLNK(st.st_mode)) {
            exists = true;
            break;
        }
        if (hops == kMaxSymlinks) {
            error = "cannot write \"" + path + "\": " + Reason(ELOOP);
            return false;
        }
        std::error_code ec;
        const fs::path link = fs::read_symlink(p, ec);
        if (ec) {
            error = "cannot write \"" + path + "\": " + ec.message();
            return false;
        }
        p = link.is_absolute() ? link : p.parent_path() / link;
    }
    const std::string shown = p.string() == path ? "\"" + path + "\"" : "\"" + path + "\" (the link to \"" + p.string() + "\")";
    target.path = p.string();
    if (exists) {
        if (S_ISREG(st.st_mode)) return true;
        if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) {
            target.kind = WriteTarget::Direct;
            return true;
        }
        error = "cannot write " + shown + ": it is " +
                (S_ISDIR(st.st_mode) ? std::string("a folder") : S_ISBLK(st.st_mode) ? "a block device" : "not a regular file") +
                ", which is never replaced; name a file";
        return false;
    }
    const fs::path dir = p.parent_path().empty() ? fs::path(".") : p.parent_path();
    struct stat ds {};
    if (folderToBeMade && stat(dir.c_str(), &ds) != 0 && errno == ENOENT) return true;
    if (stat(dir.c_str(), &ds) != 0 || !S_ISDIR(ds.st_mode)) {
        error = "cannot write " + shown + ": no such directory \"" + dir.string() + "\"";
        return false;
    }
    return true;
}

namespace {

// The bytes written through `fd`, every write checked and flushed to the disk.
bool FillAndFlush(int fd, const std::vector<unsigned char>& bytes, std::string& what, int& err) {
    if (!WriteAll(fd, bytes.data(), bytes.size(), err)) return false;
    if (fsync(fd) != 0) {
        err = errno;
        what = "flushing to disk failed: ";
        return false;
    }
    return true;
}

// An unnamed temporary file in `dir`, locked, or -1 where the file system cannot make one.
int OpenUnnamed(const fs::path& dir) {
    const int fd = open(dir.empty() ? "." : dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    flock(fd, LOCK_EX);
    return fd;
}

// A new temporary file under a random name, locked, and still under that name once locked (a
// cleaner may have judged it a leftover before the lock was taken). -1 with errno on failure.
int OpenNamed(const fs::path& target, std::string& temp, ActiveTemp& active) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = RandomTempPath(target);
        const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return -1;
        }
        active.Set(temp);
        struct stat mine {}, named {};
        if (flock(fd, LOCK_EX) == 0 && fstat(fd, &mine) == 0 && lstat(temp.c_str(), &named) == 0 && SameInode(mine, named))
            return fd;
        close(fd);
    }
    errno = EEXIST;
    return -1;
}

// Links the unnamed file `fd` beside `target` under a random name; false when the system offers
// no way to.
bool LinkUnnamed(int fd, const fs::path& target, std::string& temp, ActiveTemp& active) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = RandomTempPath(target);
        active.Set(temp);
        if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
        if (errno == EEXIST) continue;
        if (linkat(fd, "", AT_FDCWD, temp.c_str(), AT_EMPTY_PATH) == 0) return true;
        if (errno != EEXIST) return false;
    }
    return false;
}

bool WriteDirect(const std::string& shown, const std::string& path, const std::vector<unsigned char>& bytes,
                 std::string& error, int& err) {
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0 || !WriteAll(fd, bytes.data(), bytes.size(), err)) {
        if (fd < 0) err = errno;
        else close(fd);
        error = "cannot write " + shown + ": " + Reason(err);
        return false;
    }
    if (close(fd) != 0) {
        err = errno;
        error = "cannot write " + shown + ": " + Reason(err);
        return false;
    }
    return true;
}

} // namespace

namespace {

bool WriteFile(const std::string& path, const std::vector<unsigned char>& bytes, std::string& error, int& err) {
    WriteTarget resolved;
    if (!ResolveWriteTarget(path, resolved, error)) return false;
    if (resolved.kind == WriteTarget::Stdout) {
        std::fflush(stdout); // what was printed before comes first
        if (!WriteAll(STDOUT_FILENO, bytes.data(), bytes.size(), err)) {
            error = "cannot write to standard output: " + Reason(err);
            return false;
        }
        return true;
    }
    if (resolved.kind == WriteTarget::Direct) return WriteDirect("\"" + path + "\"", resolved.path, bytes, error, err);

    const fs::path target = resolved.path;
    const fs::path dir = target.parent_path();
    ActiveTemp active;
    std::string temp;
    std::string what;
    const auto fail = [&](int fd) {
        if (!temp.empty()) unlink(temp.c_str());
        if (fd >= 0) close(fd);
        error = "cannot write \"" + path + "\": " + what + Reason(err);
        return false;
    };
    int fd = OpenUnnamed(dir);
    if (fd >= 0) {
        if (!FillAndFlush(fd, bytes, what, err)) return fail(fd);
        if (!LinkUnnamed(fd, target, temp, active)) {
            temp.clear(); // never named: closing it leaves nothing
            close(fd);
            fd = -1;
        }
    }
    if (fd < 0) {
        fd = OpenNamed(target, temp, active);
        if (fd < 0) {
            err = errno;
            error = "cannot write \"" + path + "\": cannot create a temporary file beside it: " + Reason(err);
            return false;
        }
        if (!FillAndFlush(fd, bytes, what, err)) return fail(fd);
    }
    if (gStopBeforeRename) raise(SIGSTOP);
    // The lock is held until the file is in place, so no cleaner takes it for a leftover.
    if (rename(temp.c_str(), target.c_str()) != 0) {
        err = errno;
        return fail(fd);
    }
    temp.clear();
    if (close(fd) != 0) {
        err = errno;
        return fail(-1);
    }
    // The rename itself is on disk once the directory is; a failure here leaves a complete
    // file under its name, so it is not an error of the frame.
    if (const int dfd = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dfd >= 0) {
        fsync(dfd);
        close(dfd);
    }
    return true;
}

} // namespace

bool WriteFileAtomically(const std::string& path, const std::vector<unsigned char>& bytes, std::string& error,
                         FailureKind* kind) {
    int err = 0; // 0: refused before any system call failed (the path's own kind)
    if (WriteFile(path, bytes, error, err)) return true;
    if (kind) *kind = FailureKindOf(err);
    return false;
}

bool WriteStandardOutput(const std::string& text, std::string& error, FailureKind* kind) {
    errno = 0;
    const bool ok = std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
    if (ok && !std::ferror(stdout)) return true;
    const int err = errno != 0 ? errno : EIO;
    error = std::string("cannot write to standard output: ") + Reason(err);
    if (kind) *kind = FailureKindOf(err);
    return false;
}

int RemoveStaleTempFiles(const std::string& dir) {
    int removed = 0;
    std::error_code ec;
    for (fs::directory_iterator it(dir.empty() ? "." : dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (!IsTempName(it->path().filename().string())) continue;
        const std::string path = it->path().string();
        const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat locked {}, named {};
        // A free lock means no writer: the file is a leftover, unless the name now holds another file.
        if (fstat(fd, &locked) == 0 && S_ISREG(locked.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            lstat(path.c_str(), &named) == 0 && SameInode(locked, named) && unlink(path.c_str()) == 0)
            ++removed;
        close(fd);
    }
    return removed;
}

sigset_t CleanupSignals() {
    // The fault signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL) are left to their default action and
    // to the sanitizers' reports; a later run removes what they leave.
    const int ending[] = {SIGHUP,  SIGINT,    SIGQUIT, SIGABRT, SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM,
                          SIGTERM, SIGSTKFLT, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS,  SIGTRAP};
    sigset_t set;
    sigemptyset(&set);
    for (int sig : ending) sigaddset(&set, sig);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaddset(&set, sig);
    return set;
}

void InstallSignalCleanup() {
    const sigset_t ending = CleanupSignals();
    struct sigaction action {};
    action.sa_handler = RemoveTempAndDie;
    sigemptyset(&action.sa_mask);
    for (int sig = 1; sig < NSIG; ++sig)
        if (sigismember(&ending, sig) == 1) sigaction(sig, &action, nullptr);
    // Past a file-size limit the write fails with EFBIG and is reported like a full disk.
    signal(SIGXFSZ, SIG_IGN);
}

void StopBeforeRename(bool stop) { gStopBeforeRename = stop; }

} // namespace renderer
