// Putting finished files on disk: the whole file is written as a temporary file beside its
// target, every write checked, flushed to the disk and renamed into place, so a file under its
// own name is always complete. The temporary file is created unnamed and linked into place where
// the file system allows; else it gets a random name, and in both cases it is locked while it is
// written. A later run removes a leftover only when its lock is free: no process number or host
// name is ever trusted, so renderers in separate PID namespaces never take each other's files.
// Paths that are not regular files are never replaced (see WriteTarget).
#pragma once

#include <csignal>
#include <string>
#include <vector>

namespace renderer {

// "-" names standard output for the options that can stream there.
inline constexpr char kStandardOutput[] = "-";

// Whom a failure is down to, which tells a farm whether to try again.
enum class FailureKind {
    Command, // the same command meets it again: a folder that is not there, no permission, an input
             // that is no picture, a frame its file type cannot hold (fix the command: exit 2)
    Machine, // the machine or the file system: a full disk or quota, an I/O error, no memory or
             // descriptors left, a signal (another try may pass: exit 1)
};

// The kind of a failed system call by its error number.
FailureKind FailureKindOf(int systemError);

// Where the bytes of an output go.
struct WriteTarget {
    enum Kind {
        Replace,  // a regular file (or none yet): replaced whole through a temporary file
        Direct,   // a character device or a FIFO (/dev/null, a pipe): written to as it is
        Stdout,   // "-": standard output
    } kind = Replace;
    std::string path; // the path written: symlinks followed to the file they name
};

// The target of `path`: a symlink keeps pointing where it did and the file it names is replaced
// in its own folder. False with the reason for a path that must not be written: a directory, a
// block device, a socket, a symlink loop, a folder that does not exist (unless `folderToBeMade`:
// the run makes it before writing).
bool ResolveWriteTarget(const std::string& path, WriteTarget& target, std::string& error, bool folderToBeMade = false);

// Writes `bytes` to `target` as ResolveWriteTarget decides; on failure the temporary file is
// removed, `error` says what failed and why, and `kind` (when given) whom it is down to.
bool WriteFileAtomically(const std::string& target, const std::vector<unsigned char>& bytes, std::string& error,
                         FailureKind* kind = nullptr);

// Writes all of `text` to standard output and flushes it: false with the system's reason when
// it cannot (a full disk behind a redirection, a closed pipe).
bool WriteStandardOutput(const std::string& text, std::string& error, FailureKind* kind = nullptr);

// Removes the temporary files in `dir` whose lock no process holds (left by a killed run);
// returns how many.
int RemoveStaleTempFiles(const std::string& dir);

// Every signal that ends the process and can be caught removes the temporary file being
// written first, then ends the process as the signal would have. A file-size limit is not a
// signal here: the write fails with its reason instead.
void InstallSignalCleanup();

// The signals InstallSignalCleanup catches. A program that writes files on a thread of its own
// blocks them everywhere else, so the handler runs on the writing thread and stops it before a
// rename can follow the removal.
sigset_t CleanupSignals();

// Rehearsing interruptions: the process stops itself (SIGSTOP) once a file is complete under
// its temporary name, before the rename, so a test can signal it at exactly that point.
void StopBeforeRename(bool stop);

} // namespace renderer
