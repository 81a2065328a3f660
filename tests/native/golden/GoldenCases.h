// The configurations whose rendered frames are held to recorded digests: every shape, repeat
// mode, falloff, interpolation, blend mode and depth, with dither, both render paths, tiles, odd
// sizes, source windows, drafts and hostile values.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "embedded_host/Render.h"
#include "embedded_host/Session.h"

namespace golden {

// How the layer's pixels are made.
enum class Source { Pattern, Hostile };

struct GoldenCase {
    std::string name;  // unique; the key of the table
    int32_t width = 37, height = 23;
    PF_PixelFormat format = PF_PixelFormat_ARGB32;
    Source source = Source::Pattern;
    embedded_host::RenderRequest request;
    int32_t tileWidth = 0, tileHeight = 0;  // non-zero: rendered as tiles through the smart path
    // Sets the parameters that differ from the defaults.
    std::function<void(embedded_host::HostSession&)> set;
};

std::vector<GoldenCase> GoldenCases();

} // namespace golden
