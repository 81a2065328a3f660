/*
 * Builds the input pixels and the parameter set for the render tests, and compares the worlds they
 * produce. FillPattern and SetBusyParams prepare a render: the first writes a world in that
 * world's own format, the second changes parameters that must already exist in the session, so the
 * tests call it after SetUpLayer. The two comparisons only read their worlds: one demands equal
 * bytes and names a place, the other measures how far channels lie apart. Nothing is kept here
 * between calls.
 */
#include "RenderFixture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace render_test {

void FillPattern(World& world) {
    for (int32_t y = 0; y < world.def.height; ++y) {
        for (int32_t x = 0; x < world.def.width; ++x) {
            // Unsigned arithmetic wraps, so the hash depends on x and y alone. Its bytes become
            // alpha, red, green and blue, lowest first: (1, 0) gives 0x0466F45D, so 93, 244, 102
            // and 4. Pixel (0, 0) is all zero.
            const uint32_t h = (static_cast<uint32_t>(x) * 73856093u) ^ (static_cast<uint32_t>(y) * 19349663u);
            const double v[4] = {((h >> 0) & 255) / 255.0, ((h >> 8) & 255) / 255.0, ((h >> 16) & 255) / 255.0,
                                 ((h >> 24) & 255) / 255.0};
            switch (world.format) {
            case PF_PixelFormat_ARGB128: {
                auto& p = PixelAt<PF_PixelFloat>(world, x, y);
                p = {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]),
                     static_cast<float>(v[3])};
                break;
            }
            case PF_PixelFormat_ARGB64: {
                auto& p = PixelAt<PF_Pixel16>(world, x, y);
                // Full scale is 32768 here, not 65535, and the cast truncates: a byte of 93
                // becomes 93 / 255 * 32768 = 11950.68, stored as 11950.
                p = {static_cast<A_u_short>(v[0] * 32768), static_cast<A_u_short>(v[1] * 32768),
                     static_cast<A_u_short>(v[2] * 32768), static_cast<A_u_short>(v[3] * 32768)};
                break;
            }
            default: {
                auto& p = PixelAt<PF_Pixel8>(world, x, y);
                p = {static_cast<A_u_char>(h & 255), static_cast<A_u_char>((h >> 8) & 255),
                     static_cast<A_u_char>((h >> 16) & 255), static_cast<A_u_char>((h >> 24) & 255)};
                break;
            }
            }
        }
    }
}

void SetBusyParams(HostSession& s, int geometry) {
    FindParam(s, "Rodaveda Geometry")->u.pd.value = geometry;
    FindParam(s, "Repeat Mode")->u.pd.value = 1; // Cycle: seams
    FindParam(s, "Rodaveda Size")->u.fs_d.value = 37.0;
    // Angles and points are 16.16 fixed point, so the shift makes this 30.0 degrees.
    FindParam(s, "Rodaveda Rotation")->u.ad.value = 30 << 16;
    FindParam(s, "Rodaveda Center")->u.td.x_value = 21 << 16;
    FindParam(s, "Rodaveda Center")->u.td.y_value = 17 << 16;
    FindParam(s, "Form Divisions")->u.fs_d.value = 2.5;
    FindParam(s, "Form Aspect Ratio")->u.fs_d.value = 160.0;
    FindParam(s, "Start Color")->u.cd.value = {255, 250, 40, 10};
    FindParam(s, "End Color")->u.cd.value = {255, 20, 90, 230};
    FindParam(s, "End Opacity")->u.fs_d.value = 60.0;
    FindParam(s, "Opacity")->u.fs_d.value = 85.0;
    FindParam(s, "Dither (8-bit)")->u.bd.value = 1;
    FindParam(s, "Rodaveda Speed")->u.fs_d.value = 0.3;
}

std::string FirstDifference(const World& a, const World& b) {
    if (a.def.width != b.def.width || a.def.height != b.def.height || a.format != b.format) return "size or format";
    const size_t bytes = static_cast<size_t>(a.def.width) * static_cast<size_t>(PixelBytes(a.format));
    const size_t pixel = static_cast<size_t>(PixelBytes(a.format));
    for (int32_t y = 0; y < a.def.height; ++y) {
        const uint8_t* ra = a.storage.data() + static_cast<size_t>(y) * a.def.rowbytes;
        const uint8_t* rb = b.storage.data() + static_cast<size_t>(y) * b.def.rowbytes;
        if (std::memcmp(ra, rb, bytes) == 0) continue;
        // memcmp tells only that the row differs, so the bytes are walked to find where. Dividing
        // by the pixel size gives the column: at 4 bytes a pixel, byte 9 is in pixel 2.
        for (size_t i = 0; i < bytes; ++i)
            if (ra[i] != rb[i]) return std::to_string(i / pixel) + "," + std::to_string(y);
    }
    return "";
}

// Compares just the area both worlds cover, so a difference in size does not show in the result.
// The format is read from `a` alone, and `b` must have the same one.
double MaxChannelDifference(const World& a, const World& b) {
    double worst = 0;
    for (int32_t y = 0; y < std::min(a.def.height, b.def.height); ++y) {
        for (int32_t x = 0; x < std::min(a.def.width, b.def.width); ++x) {
            for (int c = 0; c < 4; ++c) {
                double va = 0, vb = 0;
                switch (a.format) {
                case PF_PixelFormat_ARGB128:
                    va = (&PixelAt<PF_PixelFloat>(a, x, y).alpha)[c];
                    vb = (&PixelAt<PF_PixelFloat>(b, x, y).alpha)[c];
                    break;
                case PF_PixelFormat_ARGB64:
                    va = (&PixelAt<PF_Pixel16>(a, x, y).alpha)[c];
                    vb = (&PixelAt<PF_Pixel16>(b, x, y).alpha)[c];
                    break;
                default:
                    va = (&PixelAt<PF_Pixel8>(a, x, y).alpha)[c];
                    vb = (&PixelAt<PF_Pixel8>(b, x, y).alpha)[c];
                    break;
                }
                worst = std::max(worst, std::fabs(va - vb));
            }
        }
    }
    return worst;
}

} // namespace render_test
