// Pixel buffers the embedded host owns and lends to the effect as worlds. Rows are padded
// beyond width times pixel size, so an effect that ignores the row stride shows it.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "hostapi/pf_suites.h"

namespace embedded_host {

struct World {
    PF_EffectWorld def{};
    PF_PixelFormat format = PF_PixelFormat_ARGB32;
    std::vector<uint8_t> storage;

    World() = default;
    // A copy or a move keeps def.data pointing at its own pixels.
    World(const World& other) : def(other.def), format(other.format), storage(other.storage) { Repoint(); }
    World(World&& other) noexcept : def(other.def), format(other.format), storage(std::move(other.storage)) {
        Repoint();
    }
    World& operator=(const World& other) {
        def = other.def;
        format = other.format;
        storage = other.storage;
        Repoint();
        return *this;
    }
    World& operator=(World&& other) noexcept {
        def = other.def;
        format = other.format;
        storage = std::move(other.storage);
        Repoint();
        return *this;
    }

private:
    void Repoint() { def.data = storage.empty() ? nullptr : storage.data(); }
};

constexpr int32_t kRowPaddingBytes = 48;

int32_t PixelBytes(PF_PixelFormat format);
// A cleared world (all channels 0) of the format; width and height may be 0.
void MakeWorld(World& world, int32_t width, int32_t height, PF_PixelFormat format);
// An output for the effect to render into: as MakeWorld, but a buffer that already has the size
// keeps its pixels, as a host hands back an output from its cache. Their content is not the
// effect's to read, and clearing them would add a pass over the frame to every render.
void MakeOutputWorld(World& world, int32_t width, int32_t height, PF_PixelFormat format);

template <class Pixel>
Pixel& PixelAt(World& world, int32_t x, int32_t y) {
    return *reinterpret_cast<Pixel*>(world.storage.data() + static_cast<size_t>(y) * world.def.rowbytes +
                                     static_cast<size_t>(x) * sizeof(Pixel));
}
template <class Pixel>
const Pixel& PixelAt(const World& world, int32_t x, int32_t y) {
    return *reinterpret_cast<const Pixel*>(world.storage.data() + static_cast<size_t>(y) * world.def.rowbytes +
                                           static_cast<size_t>(x) * sizeof(Pixel));
}

// The format the embedded host recorded for a world it made.
PF_PixelFormat FormatOf(const PF_EffectWorld& world);

} // namespace embedded_host
