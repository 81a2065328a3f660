// Putting finished files on disk: the whole file is written under a temporary name beside its
// target, every write checked, flushed to the disk and renamed into place, so a file under its
// own name is always complete. Temporary names carry the host and process that made them, so a
// later run on the same host can tell its own stale ones (of a process that is gone) and remove
// them; no other file is ever removed.
#pragma once

#include <string>
#include <vector>

namespace renderer {

// ".NAME.rodaveda-part-PID@HOST" beside `target`.
std::string TempPathFor(const std::string& target);

// Writes `bytes` as the file `target` (replacing it); on failure the temporary file is removed
// and `error` says what failed and why.
bool WriteFileAtomically(const std::string& target, const std::vector<unsigned char>& bytes, std::string& error);

// Removes the temporary files in `dir` that processes of this host which no longer run left
// behind; returns how many.
int RemoveStaleTempFiles(const std::string& dir);

// Every signal that ends the process and can be caught removes the temporary file being
// written first, then ends the process as the signal would have. A file-size limit is not a
// signal here: the write fails with its reason instead.
void InstallSignalCleanup();

// Rehearsing interruptions: the process stops itself (SIGSTOP) once a file is complete under
// its temporary name, before the rename, so a test can signal it at exactly that point.
void StopBeforeRename(bool stop);

} // namespace renderer
