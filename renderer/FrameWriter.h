// A sequence written while it renders: one writer thread encodes a finished frame and puts its
// file on disk (through FrameFiles, so every file stays atomic) while the caller renders the
// next. The caller hands a frame only once the one before it is done, so at most two frames are
// held at once: the one being written and the one being rendered. Each frame's outcome comes
// back to the caller, in order, with its own error; the caller decides what a failure means.
//
// Also here: what a resumed run (--skip-existing) asks of a file an earlier run left, and the
// progress lines a run prints for farm logs and farm managers.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "embedded_host/Worlds.h"
#include "renderer/ImageIO.h"

namespace renderer {

using Clock = std::chrono::steady_clock;

// A rendered frame on its way to its file.
struct PendingFrame {
    int32_t frame = 0;
    std::string file;
    embedded_host::World image;
    Clock::time_point started; // when its render began
};

// What came of a handed frame.
struct WrittenFrame {
    int32_t frame = 0;
    std::string file;
    bool ok = false;
    std::string error;        // why the file could not be written
    FailureKind failure = FailureKind::Machine; // whether the same write would fail again
    int64_t milliseconds = 0; // from the start of its render until its file was in place
};

// Owns the writer thread; the destructor waits for the frame in hand and ends the thread. While
// it lives, the signals that remove a temporary file (FrameFiles.h) are taken by the writer
// thread alone: the creating thread and the threads it starts block them.
class FrameWriter {
public:
    explicit FrameWriter(OutputSettings settings);
    ~FrameWriter();
    FrameWriter(const FrameWriter&) = delete;
    FrameWriter& operator=(const FrameWriter&) = delete;

    // Waits until the frame handed last is written (or failed) and returns what came of it;
    // nothing when no frame is in hand. Afterwards the writer is idle.
    std::optional<WrittenFrame> Wait();
    // Hands a frame to the writer and returns at once. Call Wait() first: the writer takes one
    // frame at a time.
    void Hand(PendingFrame frame);

private:
    void Loop();

    const OutputSettings settings;
    sigset_t callerMask; // the creating thread's signal mask, restored when the writer ends
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<PendingFrame> inHand;   // handed, not yet written
    std::optional<WrittenFrame> finished; // written, not yet collected
    bool stopping = false;
    std::thread thread;
};

// Whether the file an earlier run left at `path` is this run's frame, so a resumed run may keep
// it: a regular file that reads whole as an image of width x height and carries `project`
// (the run's project as SessionProjectJson writes it). False with the reason otherwise: empty,
// cut short, not an image, another size, another project. A path that is no regular file (a
// device, a pipe) is never read and holds.
bool ExistingFrameHolds(const std::string& path, int32_t width, int32_t height, const std::string& project,
                        std::string& reason);

// The progress line of a frame for farm managers (--progress json): one JSON object,
// {"frame", "file", "milliseconds"}; a frame kept from an earlier run has "skipped" (why)
// instead of the time, a frame that failed "error" (the message).
struct ProgressEntry {
    int32_t frame = 0;
    std::string file;
    int64_t milliseconds = -1; // rendered and written
    std::string skipped;
    std::string error;
};
std::string ProgressJsonLine(const ProgressEntry& entry);

} // namespace renderer
