#include "renderer/FrameWriter.h"

#include <pthread.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include <OpenImageIO/imageio.h>
#include <nlohmann/json.hpp>

#include "renderer/FrameFiles.h"

namespace renderer {

FrameWriter::FrameWriter(OutputSettings s) : settings(std::move(s)) {
    // The writer starts with the signals blocked too and unblocks them itself, so no signal
    // finds a thread between the two masks.
    const sigset_t ending = CleanupSignals();
    pthread_sigmask(SIG_BLOCK, &ending, &callerMask);
    try {
        thread = std::thread([this, ending] {
            pthread_sigmask(SIG_UNBLOCK, &ending, nullptr);
            Loop();
        });
    } catch (...) {
        pthread_sigmask(SIG_SETMASK, &callerMask, nullptr);
        throw;
    }
}

FrameWriter::~FrameWriter() {
    {
        std::lock_guard lock(mutex);
        stopping = true;
    }
    changed.notify_all();
    thread.join();
    pthread_sigmask(SIG_SETMASK, &callerMask, nullptr); // a signal that came meanwhile is taken now
}

std::optional<WrittenFrame> FrameWriter::Wait() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [this] { return !inHand; });
    return std::exchange(finished, std::nullopt);
}

void FrameWriter::Hand(PendingFrame frame) {
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return !inHand; }); // one at a time, whatever the caller does
        inHand = std::move(frame);
    }
    changed.notify_all();
}

void FrameWriter::Loop() {
    std::unique_lock lock(mutex);
    while (true) {
        changed.wait(lock, [this] { return stopping || inHand; });
        if (!inHand) return; // stopping, nothing left to write
        // The frame stays in hand (and so in memory) until its file is done: Wait() sees the
        // writer idle only then.
        const PendingFrame& pending = *inHand;
        lock.unlock();
        WrittenFrame done{pending.frame, pending.file, false, {}, FailureKind::Machine, 0};
        try {
            done.ok = WriteImageFile(pending.file, pending.image, done.error, settings, &done.failure);
        } catch (const std::bad_alloc&) {
            done.error = "out of memory while encoding the frame";
        } catch (const std::exception& e) {
            done.error = e.what();
        }
        done.milliseconds =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - pending.started).count();
        lock.lock();
        finished = std::move(done);
        inHand.reset();
        changed.notify_all();
    }
}

bool ExistingFrameHolds(const std::string& path, int32_t width, int32_t height, const std::string& project,
                        std::string& reason) {
    // Only a regular file is examined: reading a device or a pipe would block or never end, and
    // whatever such a path is, the user put it there.
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        reason = std::strerror(errno); // a link to nothing
        return false;
    }
    if (!S_ISREG(st.st_mode)) return true;
    if (st.st_size == 0) {
        reason = "it is empty";
        return false;
    }
    std::string description, error;
    if (!ReadImageDescription(path, description, error)) { // opens under the input size limit
        reason = "it cannot be read as an image (damaged, or of another kind)";
        return false;
    }
    const auto in = OIIO::ImageInput::open(path);
    if (!in) {
        (void)OIIO::geterror();
        reason = "it cannot be read as an image (damaged, or of another kind)";
        return false;
    }
    const OIIO::ImageSpec layout = in->spec_dimensions(0); // the header's sizes, no metadata
    if (layout.width != width || layout.height != height) {
        reason = "it is " + std::to_string(layout.width) + "x" + std::to_string(layout.height) + ", not " +
                 std::to_string(width) + "x" + std::to_string(height);
        return false;
    }
    // Every pixel decoded: a file cut short fails here, however whole its header is.
    std::vector<unsigned char> pixels(layout.image_bytes());
    if (!in->read_image(0, 0, 0, layout.nchannels, layout.format, pixels.data())) {
        (void)in->geterror();
        reason = "it is damaged: its pixels cannot be read whole";
        return false;
    }
    // The project compared as JSON: the same parameters whatever the spacing or the packing.
    const nlohmann::json stored = nlohmann::json::parse(description, nullptr, false);
    const nlohmann::json wanted = nlohmann::json::parse(project, nullptr, false);
    if (stored.is_discarded() || stored != wanted) {
        reason = "it was rendered from another project";
        return false;
    }
    return true;
}

std::string ProgressJsonLine(const ProgressEntry& entry) {
    nlohmann::ordered_json line;
    line["frame"] = entry.frame;
    line["file"] = entry.file;
    if (!entry.error.empty()) line["error"] = entry.error;
    else if (!entry.skipped.empty()) line["skipped"] = entry.skipped;
    else line["milliseconds"] = entry.milliseconds;
    // A file name need not be UTF-8; its stray bytes become U+FFFD rather than end the run.
    return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

} // namespace renderer
