/*
 * Renders a fixed matrix of small frames through an effect module, stores them as raw files and
 * measures how far two frames differ. Each case builds its own session and a synthetic input
 * layer, so no image files are needed and the input is the same in every build. Frames travel
 * through the writer and reader as tightly packed rows in the machine's own byte order. Both
 * measures rest on one per-pixel comparison, and refuse frames whose size or format differs.
 */
#include "ParityFrames.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace parity {

using namespace embedded_host;

// Three depths, two render paths and four looks give 24 cases, with depth outermost. A name joins
// the three parts, as in "8-smart-linear-cycle-normal-rgb", and is also the stem of the reference
// file.
const std::vector<ParityCase>& ParityCases() {
    static const std::vector<ParityCase> cases = [] {
        const struct {
            const char* name;
            PF_PixelFormat format;
        } depths[] = {{"8", PF_PixelFormat_ARGB32}, {"16", PF_PixelFormat_ARGB64}, {"32", PF_PixelFormat_ARGB128}};
        const struct {
            const char* name;
            int geometry, repeat, blend, interpolation;
        } looks[] = {{"linear-cycle-normal-rgb", 1, 1, 2, 1},
                     {"ellipse-mirror-softlight-lab", 2, 2, 12, 3},
                     {"angular-cycle-hue-hcl", 5, 1, 20, 4},
                     {"polygon-constant-dither-hsv", 4, 3, 25, 5}};
        std::vector<ParityCase> list;
        for (const auto& d : depths)
            for (RenderPath path : {RenderPath::Smart, RenderPath::Classic})
                for (const auto& l : looks)
                    list.push_back({std::string(d.name) + "-" + (path == RenderPath::Smart ? "smart" : "classic") +
                                        "-" + l.name,
                                    d.format, path, l.geometry, l.repeat, l.blend, l.interpolation});
        return list;
    }();
    return cases;
}

namespace {

// A layer whose colour and alpha vary across it, at the case's depth.
void FillLayer(World& layer) {
    for (int32_t y = 0; y < layer.def.height; ++y)
        for (int32_t x = 0; x < layer.def.width; ++x) {
            // Red, green, blue and alpha in 0 to 1, with alpha at least 0.25. At x = 10, y = 3 red
            // is 70 % 64 = 6, so 6/63, and alpha is 0.25 + 0.75 * (30 % 17) / 16 = 0.859375.
            // Integer formulas keep the pattern repeatable without a random generator.
            const double v[4] = {(x * 7 % 64) / 63.0, (y * 5 % 40) / 39.0, ((x + y) % 32) / 31.0,
                                 0.25 + 0.75 * ((x * y) % 17) / 16.0};
            switch (layer.format) {
            case PF_PixelFormat_ARGB128:
                // Pixel structures begin with alpha, so v[3] is stored first and the colours
                // follow.
                PixelAt<PF_PixelFloat>(layer, x, y) = {static_cast<float>(v[3]), static_cast<float>(v[0]),
                                                       static_cast<float>(v[1]), static_cast<float>(v[2])};
                break;
            case PF_PixelFormat_ARGB64:
                // Full scale at this depth is 32768, not 65535. Adding 0.5 before the cast rounds
                // to nearest: alpha 0.859375 becomes 28160.
                PixelAt<PF_Pixel16>(layer, x, y) = {
                    static_cast<A_u_short>(v[3] * 32768 + 0.5), static_cast<A_u_short>(v[0] * 32768 + 0.5),
                    static_cast<A_u_short>(v[1] * 32768 + 0.5), static_cast<A_u_short>(v[2] * 32768 + 0.5)};
                break;
            default:
                PixelAt<PF_Pixel8>(layer, x, y) = {
                    static_cast<A_u_char>(v[3] * 255 + 0.5), static_cast<A_u_char>(v[0] * 255 + 0.5),
                    static_cast<A_u_char>(v[1] * 255 + 0.5), static_cast<A_u_char>(v[2] * 255 + 0.5)};
                break;
            }
        }
}

} // namespace

PF_Err RenderParityCase(const EffectModule& module, const ParityCase& c, World& out) {
    HostSession s;
    s.layerWidth = 64;
    s.layerHeight = 40;
    InitSession(s, module);
    // The parameters exist only after both setup commands, and the lookups below dereference their
    // result, so an error has to return first.
    if (PF_Err err = RunGlobalSetup(s)) return err;
    if (PF_Err err = RunParamsSetup(s)) return err;
    FindParam(s, "Rodaveda Geometry")->u.pd.value = c.geometry;
    FindParam(s, "Repeat Mode")->u.pd.value = c.repeatMode;
    FindParam(s, "Blend Mode")->u.pd.value = c.blendMode;
    FindParam(s, "Interpolation")->u.pd.value = c.interpolation;
    // Fixed point with 16 fraction bits, as for the rotation below; the sliders hold ordinary
    // doubles.
    FindParam(s, "Rodaveda Center")->u.td.x_value = 27 << 16;
    FindParam(s, "Rodaveda Center")->u.td.y_value = 19 << 16;
    FindParam(s, "Rodaveda Rotation")->u.ad.value = 40 << 16;
    FindParam(s, "Rodaveda Size")->u.fs_d.value = 23.5;
    FindParam(s, "Rodaveda Speed")->u.fs_d.value = 0.25;
    FindParam(s, "Form Aspect Ratio")->u.fs_d.value = 140;
    FindParam(s, "Form Divisions")->u.fs_d.value = 3;
    FindParam(s, "Form Points")->u.sd.value = 6;
    FindParam(s, "Start Color")->u.cd.value = {255, 240, 60, 20};
    FindParam(s, "End Color")->u.cd.value = {255, 30, 120, 250};
    FindParam(s, "End Opacity")->u.fs_d.value = 70;
    FindParam(s, "Opacity")->u.fs_d.value = 90;
    FindParam(s, "Dither (8-bit)")->u.bd.value = 1;

    World layer;
    // The layer has the same 64 by 40 size that the session was told, and the case's depth. It
    // must be filled before RenderFrame reads it.
    MakeWorld(layer, 64, 40, c.format);
    FillLayer(layer);
    RenderRequest request;
    request.path = c.path;
    request.currentTime = 11;
    request.threads = 2;
    return RenderFrame(s, layer, request, out);
}

bool WriteFrame(const std::string& path, const World& world) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const int32_t header[3] = {world.def.width, world.def.height, world.format};
    bool ok = std::fwrite(header, sizeof header, 1, f) == 1;
    // Only the visible pixels of a row are written. The stride, rowbytes, may be larger, so it is
    // used to find each row but never stored, and worlds with different padding give the same
    // file.
    const size_t rowBytes = static_cast<size_t>(world.def.width) * static_cast<size_t>(PixelBytes(world.format));
    for (int32_t y = 0; ok && y < world.def.height; ++y)
        ok = std::fwrite(world.storage.data() + static_cast<size_t>(y) * world.def.rowbytes, 1, rowBytes, f) == rowBytes;
    // The close comes first in the expression so that it runs even after a failed write; the other
    // order would leak the file.
    return std::fclose(f) == 0 && ok;
}

bool ReadFrame(const std::string& path, World& world) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    int32_t header[3] = {};
    // Width and height must lie between 1 and 4095. This is checked before MakeWorld, so a damaged
    // header cannot ask for a huge or negative allocation.
    bool ok = std::fread(header, sizeof header, 1, f) == 1 && header[0] > 0 && header[1] > 0 && header[0] < 4096 &&
              header[1] < 4096;
    if (ok) {
        MakeWorld(world, header[0], header[1], header[2]);
        const size_t rowBytes = static_cast<size_t>(header[0]) * static_cast<size_t>(PixelBytes(header[2]));
        // Rows land at the stride of the new world, which need not equal the packed row length. A
        // short file stops the loop and returns false, leaving `world` partly filled.
        for (int32_t y = 0; ok && y < header[1]; ++y)
            ok = std::fread(world.storage.data() + static_cast<size_t>(y) * world.def.rowbytes, 1, rowBytes, f) ==
                 rowBytes;
    }
    std::fclose(f);
    return ok;
}

namespace {

// The largest channel difference at one pixel, as FrameDifference measures it.
double PixelDifference(const World& a, const World& b, int32_t x, int32_t y) {
    double worst = 0;
    for (int c = 0; c < 4; ++c) {
        double d = 0;
        switch (a.format) {
        case PF_PixelFormat_ARGB128: {
            // Indexing from the address of alpha walks the four channels, which lie next to each
            // other with the same type: alpha, red, green, blue.
            const double va = (&PixelAt<PF_PixelFloat>(a, x, y).alpha)[c];
            const double vb = (&PixelAt<PF_PixelFloat>(b, x, y).alpha)[c];
            // The floor of 1 keeps small values on an absolute scale: 0.5 against 0.25 gives 0.25,
            // while 4 against 2 gives 2 / 4 = 0.5.
            d = std::fabs(va - vb) / std::max({1.0, std::fabs(va), std::fabs(vb)});
            // With a NaN, d is NaN too, and std::max(worst, d) would drop it unnoticed. A NaN on
            // one side therefore becomes a huge difference, and on both sides counts as equal.
            if (std::isnan(va) != std::isnan(vb)) d = 1e30;
            if (std::isnan(va) && std::isnan(vb)) d = 0;
            break;
        }
        case PF_PixelFormat_ARGB64:
            // The unsigned channels are promoted to int before the subtraction, so a negative
            // result does not wrap.
            d = std::abs((&PixelAt<PF_Pixel16>(a, x, y).alpha)[c] - (&PixelAt<PF_Pixel16>(b, x, y).alpha)[c]);
            break;
        default:
            d = std::abs((&PixelAt<PF_Pixel8>(a, x, y).alpha)[c] - (&PixelAt<PF_Pixel8>(b, x, y).alpha)[c]);
            break;
        }
        worst = std::max(worst, d);
    }
    return worst;
}

bool SameShape(const World& a, const World& b) {
    return a.def.width == b.def.width && a.def.height == b.def.height && a.format == b.format;
}

} // namespace

double FrameDifference(const World& a, const World& b) {
    if (!SameShape(a, b)) return -1;
    double worst = 0;
    for (int32_t y = 0; y < a.def.height; ++y)
        for (int32_t x = 0; x < a.def.width; ++x) worst = std::max(worst, PixelDifference(a, b, x, y));
    return worst;
}

double DifferingShare(const World& a, const World& b) {
    if (!SameShape(a, b)) return -1;
    // An empty frame has no differing pixels; returning here avoids dividing zero by zero.
    if (a.def.width <= 0 || a.def.height <= 0) return 0;
    int64_t differing = 0;
    // The comparison adds 0 or 1 per pixel however many channels differ. In a 64 by 40 frame, 64
    // differing pixels give 64 / 2560 = 0.025.
    for (int32_t y = 0; y < a.def.height; ++y)
        for (int32_t x = 0; x < a.def.width; ++x) differing += PixelDifference(a, b, x, y) > 0;
    return static_cast<double>(differing) / (static_cast<double>(a.def.width) * a.def.height);
}

} // namespace parity
