#include "renderer/OutputPlan.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "renderer/FrameFiles.h"

namespace renderer {
namespace {

namespace fs = std::filesystem;

// Where a file lies as the file system resolves it: its folder's real path and its name, and
// its device and inode when it exists.
struct Identity {
    bool standardOutput = false;
    fs::path folder;
    std::string name;
    bool exists = false;
    bool characterDevice = false;
    dev_t device = 0;
    ino_t inode = 0;
};

// An existing file met in a sequence's folder: a listed frame's name and what it resolves to.
struct FrameFile {
    int32_t frame = 0;
    std::string name;
    dev_t device = 0;
    ino_t inode = 0;
};

// One side of the comparison: a file, or a sequence with the frame files that exist already.
struct Side {
    const NamedPath* named = nullptr;
    Identity file; // for a sequence: its folder; name unused
    FramePattern local; // the pattern within its folder
    std::vector<FrameFile> existing;
};

fs::path RealFolder(const fs::path& path) {
    std::error_code ec;
    const fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    const fs::path real = fs::weakly_canonical(fs::absolute(folder, ec), ec);
    return ec ? folder.lexically_normal() : real;
}

void Stat(const std::string& path, Identity& id) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return;
    id.exists = true;
    id.characterDevice = S_ISCHR(st.st_mode);
    id.device = st.st_dev;
    id.inode = st.st_ino;
}

// An output's identity is the file its write would reach (symlinks followed); an input's the
// file it is read from.
bool Identify(const std::string& path, bool output, bool makeFolders, Identity& id, std::string& error) {
    std::string reached = path;
    if (output) {
        WriteTarget target;
        if (!ResolveWriteTarget(path, target, error, makeFolders)) return false;
        if (target.kind == WriteTarget::Stdout) {
            id.standardOutput = true;
            return true;
        }
        reached = target.path;
    }
    std::error_code ec;
    const fs::path real = fs::weakly_canonical(fs::absolute(reached, ec), ec);
    const fs::path resolved = ec ? fs::path(reached) : real;
    id.folder = RealFolder(resolved);
    id.name = resolved.filename().string();
    Stat(reached, id);
    return true;
}

bool SameIdentity(const Identity& a, const Identity& b) {
    if (a.standardOutput || b.standardOutput) return a.standardOutput && b.standardOutput;
    if (a.exists && b.exists) return a.device == b.device && a.inode == b.inode;
    return a.folder == b.folder && a.name == b.name;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string Describe(const NamedPath& n) { return n.path.empty() ? n.option : n.option + " " + Quoted(n.path); }

std::string DescribeFrame(const NamedPath& n, int32_t frame) {
    return n.option + " " + Quoted(n.path) + " at frame " + std::to_string(frame) + " (" +
           Quoted(FramePath(n.pattern, frame)) + ")";
}

bool MakeSide(const NamedPath& named, bool output, bool makeFolders, const FrameList& list, Side& side,
              std::string& error) {
    side.named = &named;
    if (output && named.path.empty()) { // an option that prints to standard output
        side.file.standardOutput = true;
        return true;
    }
    if (!named.sequence) return Identify(named.path, output, makeFolders, side.file, error);
    const fs::path head = named.pattern.head;
    side.file.folder = RealFolder(head.string() + "0");
    side.local = named.pattern;
    side.local.head = fs::path(head.string() + "0").filename().string();
    side.local.head.pop_back();
    std::error_code ec;
    if (makeFolders && !fs::exists(side.file.folder, ec) && !ec) return true; // made before writing: holds no frames yet
    if (!fs::is_directory(side.file.folder, ec)) {
        error = "cannot write " + named.option + " " + Quoted(named.path) + ": no such directory " +
                Quoted(side.file.folder.string());
        return false;
    }
    // The frame files already there, so that hard links and symlinks among them are seen.
    for (fs::directory_iterator it(side.file.folder, ec), end; !ec && it != end; it.increment(ec)) {
        FrameFile f;
        f.name = it->path().filename().string();
        if (!MatchFramePath(side.local, f.name, f.frame) || !FrameListHas(list, f.frame)) continue;
        Identity id;
        Stat(it->path().string(), id);
        if (!id.exists) continue;
        f.device = id.device;
        f.inode = id.inode;
        side.existing.push_back(f);
    }
    return true;
}

// Whether a sequence writes the file; `frame` receives the frame that does.
bool SequenceReaches(const Side& seq, const Identity& file, const FrameList& list, int32_t& frame) {
    if (file.standardOutput) return false;
    if (file.folder == seq.file.folder && MatchFramePath(seq.local, file.name, frame) && FrameListHas(list, frame))
        return true;
    if (!file.exists) return false;
    for (const FrameFile& f : seq.existing)
        if (f.device == file.device && f.inode == file.inode) {
            frame = f.frame;
            return true;
        }
    return false;
}

// Lists up to this long are compared frame by frame; longer ones by the patterns' shapes.
constexpr int64_t kFramesCompared = int64_t{1} << 20;

int64_t Magnitude(int64_t v) { return v < 0 ? -v : v; }

// Whether `extra` could be part of a frame number, so that two patterns differing by it could
// still name one file.
bool NumberLike(const std::string& extra) { return extra.find_first_not_of("-0123456789") == std::string::npos; }

bool CouldMeet(const FramePattern& a, const FramePattern& b) {
    const std::string& shortHead = a.head.size() <= b.head.size() ? a.head : b.head;
    const std::string& longHead = a.head.size() <= b.head.size() ? b.head : a.head;
    const std::string& shortTail = a.tail.size() <= b.tail.size() ? a.tail : b.tail;
    const std::string& longTail = a.tail.size() <= b.tail.size() ? b.tail : a.tail;
    return longHead.compare(0, shortHead.size(), shortHead) == 0 && NumberLike(longHead.substr(shortHead.size())) &&
           longTail.compare(longTail.size() - shortTail.size(), shortTail.size(), shortTail) == 0 &&
           NumberLike(longTail.substr(0, longTail.size() - shortTail.size()));
}

// Whether two sequences in one folder name one file for frames of the list: `fa` of the first
// and `fb` of the second. Exact up to kFramesCompared frames; beyond, patterns that differ only in
// width meet where a listed frame has at least the larger width's digits, and patterns whose
// fixed parts differ by digits are taken to meet (a rename settles it).
bool SequencesMeet(const FramePattern& a, const FramePattern& b, const FrameList& list, int32_t& fa, int32_t& fb,
                   bool& exact) {
    exact = true;
    if (list.count <= kFramesCompared) {
        for (int64_t i = 0; i < list.count; ++i) {
            fa = FrameAt(list, i);
            if (MatchFramePath(b, FramePath(a, fa), fb) && FrameListHas(list, fb)) return true;
        }
        return false;
    }
    if (a.head == b.head && a.tail == b.tail) {
        const int digits = std::max(a.digits, b.digits);
        int64_t least = 1;
        for (int d = 1; d < digits; ++d) least *= 10;
        for (const FrameSpan& s : list.spans) {
            const int64_t lastListed = s.first + (static_cast<int64_t>(s.last) - s.first) / s.step * s.step;
            for (int64_t f : {static_cast<int64_t>(s.first), lastListed})
                if (a.digits == b.digits || Magnitude(f) >= least) {
                    fa = fb = static_cast<int32_t>(f);
                    return true;
                }
        }
        return false;
    }
    exact = false;
    fa = fb = FrameAt(list, 0);
    return CouldMeet(a, b);
}

bool Clash(const Side& a, const Side& b, bool bothOutputs, const FrameList& list, std::string& error) {
    const NamedPath& na = *a.named;
    const NamedPath& nb = *b.named;
    const std::string verb = bothOutputs ? " and " : " would write over the input (";
    const std::string tail = bothOutputs ? " are one file; name them apart" : "); name the output otherwise";
    if (!na.sequence && !nb.sequence) {
        if (bothOutputs && a.file.characterDevice && b.file.characterDevice) return false;
        if (!SameIdentity(a.file, b.file)) return false;
        if (a.file.standardOutput)
            error = Describe(na) + " and " + Describe(nb) + " both write to standard output; send one to a file";
        else
            error = Describe(na) + verb + Describe(nb) + tail;
        return true;
    }
    int32_t fa = 0, fb = 0;
    if (na.sequence && !nb.sequence) {
        if (!SequenceReaches(a, b.file, list, fa)) return false;
        error = DescribeFrame(na, fa) + verb + Describe(nb) + tail;
        return true;
    }
    if (!na.sequence && nb.sequence) {
        if (!SequenceReaches(b, a.file, list, fb)) return false;
        error = Describe(na) + verb + DescribeFrame(nb, fb) + tail;
        return true;
    }
    bool exact = true;
    bool meet = a.file.folder == b.file.folder && SequencesMeet(a.local, b.local, list, fa, fb, exact);
    for (const FrameFile& x : a.existing)
        for (const FrameFile& y : b.existing)
            if (!meet && x.device == y.device && x.inode == y.inode) {
                meet = true;
                fa = x.frame;
                fb = y.frame;
            }
    if (!meet) return false;
    error = exact ? DescribeFrame(na, fa) + verb + DescribeFrame(nb, fb) + tail
                  : Describe(na) + " and " + Describe(nb) + " may name one file over a list this long; name them apart";
    return true;
}

} // namespace

bool CheckPathClashes(const std::vector<NamedPath>& inputs, const std::vector<NamedPath>& outputs, const FrameList& list,
                      std::string& error, bool makeFolders) {
    std::vector<Side> ins(inputs.size()), outs(outputs.size());
    for (size_t i = 0; i < inputs.size(); ++i)
        if (!MakeSide(inputs[i], false, false, list, ins[i], error)) return false;
    for (size_t i = 0; i < outputs.size(); ++i) {
        if (!MakeSide(outputs[i], true, makeFolders, list, outs[i], error)) {
            error = outputs[i].option + ": " + error;
            return false;
        }
    }
    for (size_t o = 0; o < outs.size(); ++o) {
        for (const Side& in : ins)
            if (Clash(outs[o], in, false, list, error)) return false;
        for (size_t p = o + 1; p < outs.size(); ++p)
            if (Clash(outs[o], outs[p], true, list, error)) return false;
    }
    return true;
}

std::vector<std::string> OutputFolders(const std::vector<NamedPath>& outputs) {
    std::vector<std::string> folders;
    for (const NamedPath& n : outputs) {
        std::string folder;
        if (n.sequence) {
            folder = RealFolder(n.pattern.head + "0").string();
        } else {
            WriteTarget target;
            std::string error;
            if (n.path.empty() || !ResolveWriteTarget(n.path, target, error) || target.kind != WriteTarget::Replace) continue;
            folder = RealFolder(target.path).string();
        }
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
    }
    return folders;
}

} // namespace renderer

namespace renderer {

bool MakeOutputFolders(const std::vector<NamedPath>& outputs, std::string& error, FailureKind& kind) {
    for (const NamedPath& n : outputs) {
        if (n.path.empty() || n.path == kStandardOutput) continue;
        const fs::path folder = fs::path(n.sequence ? n.pattern.head + "0" : n.path).parent_path();
        std::error_code ec;
        if (folder.empty() || fs::create_directories(folder, ec) || !ec) continue;
        error = n.option + ": cannot make the folder \"" + folder.string() + "\": " + ec.message();
        kind = ec.category() == std::generic_category() || ec.category() == std::system_category()
                   ? FailureKindOf(ec.value())
                   : FailureKind::Command;
        return false;
    }
    return true;
}

} // namespace renderer
