/*
 * Sizes and describes the pixel buffers lent to the effect: both makers go through SetUpWorld and
 * differ only in whether old pixels are cleared.
 */
#include "embedded_host/Worlds.h"

namespace embedded_host {

int32_t PixelBytes(PF_PixelFormat format) {
    switch (format) {
    case PF_PixelFormat_ARGB64: return static_cast<int32_t>(sizeof(PF_Pixel16));
    case PF_PixelFormat_ARGB128: return static_cast<int32_t>(sizeof(PF_PixelFloat));
    // Any other format counts as 8 bits per channel, 4 bytes a pixel.
    default: return static_cast<int32_t>(sizeof(PF_Pixel8));
    }
}

namespace {

void SetUpWorld(World& world, int32_t width, int32_t height, PF_PixelFormat format, bool clear) {
    world.format = format;
    // For 100 pixels of ARGB64: 100 * 8 + 48 = 848 bytes.
    const int32_t rowbytes = width * PixelBytes(format) + kRowPaddingBytes;
    // A negative height gives no bytes instead of a huge unsigned size.
    const size_t bytes = static_cast<size_t>(rowbytes) * static_cast<size_t>(height > 0 ? height : 0);
    // Reuses the buffer a world already has, so a sequence of frames allocates once.
    if (clear || world.storage.size() != bytes) world.storage.assign(bytes, 0);
    PF_EffectWorld& d = world.def;
    d = PF_EffectWorld{};
    // The format travels inside the record, so FormatOf also works on a copy of def.
    d.reserved0 = reinterpret_cast<void*>(static_cast<intptr_t>(format));
    d.world_flags = PF_WorldFlag_WRITEABLE | (format == PF_PixelFormat_ARGB64 ? PF_WorldFlag_DEEP : 0);
    // Read after the assign above, which may have moved the buffer.
    d.data = world.storage.empty() ? nullptr : world.storage.data();
    d.rowbytes = rowbytes;
    d.width = width;
    d.height = height;
    d.extent_hint = {0, 0, width, height};
    d.pix_aspect_ratio = {1, 1};
}

} // namespace

void MakeWorld(World& world, int32_t width, int32_t height, PF_PixelFormat format) {
    SetUpWorld(world, width, height, format, true);
}

void MakeOutputWorld(World& world, int32_t width, int32_t height, PF_PixelFormat format) {
    SetUpWorld(world, width, height, format, false);
}

// Valid only for records SetUpWorld filled, or copies of them.
PF_PixelFormat FormatOf(const PF_EffectWorld& world) {
    return static_cast<PF_PixelFormat>(reinterpret_cast<intptr_t>(world.reserved0));
}

} // namespace embedded_host
