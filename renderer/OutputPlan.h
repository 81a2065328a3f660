// Before anything is written: every output path of the run (each frame of every sequence, the
// overlays, the project) against every input (plate, project files, frames read as projects) and
// every other output, as the file system resolves them: through symlinks, and by device and
// inode where the file exists, so a hard link is caught as well. A run never writes over its
// input nor writes two outputs to one file.
#pragma once

#include <string>
#include <vector>

#include "renderer/FrameFiles.h"
#include "renderer/Options.h"

namespace renderer {

// The file an option names or, over the run's frame list, its sequence of files. Standard
// output is the path "-"; an output without a path is an option that prints there (--controls).
struct NamedPath {
    std::string option; // as the user writes it: "--input", "-o", "--overlay" ...
    std::string path;   // the file, or the pattern of a sequence
    bool sequence = false;
    FramePattern pattern;
};

// False with both named when an output would write over an input or over another output, or
// when an output names what is never written (a folder, a block device, a socket, a folder that
// does not exist unless `makeFolders`: MakeOutputFolders makes it). Character devices (/dev/null)
// take several outputs.
bool CheckPathClashes(const std::vector<NamedPath>& inputs, const std::vector<NamedPath>& outputs, const FrameList& list,
                      std::string& error, bool makeFolders = false);

// Makes the missing folders the outputs' files go in (--create-dirs), once every check has passed;
// false with the reason and whom the failure is down to (a file where a folder should be, no
// permission: the command's; a full disk: the machine's).
bool MakeOutputFolders(const std::vector<NamedPath>& outputs, std::string& error, FailureKind& kind);

// The folders the outputs' files are put in (symlinks followed), once each; standard output and
// devices have none.
std::vector<std::string> OutputFolders(const std::vector<NamedPath>& outputs);

} // namespace renderer
