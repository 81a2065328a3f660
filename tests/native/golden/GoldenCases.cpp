/*
 * Builds the list of frame configurations that the digest test renders and looks up by name. Each
 * entry joins a name, a frame size, a pixel format and a render request to a closure that runs
 * once the session's parameters have been set up. The closure lays down one base look and then
 * overrides what its group is about, so the later write wins. The loops use popup values counted
 * from 1, and the same numbers less one index the label tables that make up the names. A renamed
 * case no longer finds its recorded digest.
 */
#include "GoldenCases.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <string_view>

namespace golden {
namespace {

using namespace embedded_host;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Labels stand in popup order: value g is kShapes[g - 1], and the tables below work the same way.
// They are parts of the case names, so rewording one changes the keys of the digest table.
const char* const kShapes[] = {"Linear", "Ellipse", "Rectangle", "Polygon", "Angular"};
const char* const kRepeats[] = {"Cycle", "Mirror", "Constant"};
const char* const kFalloffs[] = {"Linear", "SmoothInOut", "SmoothIn", "SmoothOut"};
const char* const kSpaces[] = {"RGB", "LinearRGB", "Lab", "HCL", "HSVCW", "HSVCCW"};
// Separators hold places in the popup, so they must stay here for the later modes to keep their
// numbers: Normal is 2, SoftLight 12, DitherOnly 26. The loops count to a literal 26, which has to
// follow any change in length.
const char* const kBlends[] = {"None",       "Normal",    "StencilAlpha", "SilhouetteAlpha", "Separator1",
                               "Add",        "NegAdd",    "Multiply",     "Screen",          "Separator2",
                               "Overlay",    "SoftLight", "HardLight",    "LinearLight",     "Separator3",
                               "Lighten",    "Darken",    "Difference",   "Separator4",      "Hue",
                               "Saturation", "Color",     "Luminosity",   "Separator5",      "Dither",
                               "DitherOnly"};

struct Depth {
    PF_PixelFormat format;
    const char* name;
};
const Depth kDepths[] = {{PF_PixelFormat_ARGB32, "8"}, {PF_PixelFormat_ARGB64, "16"}, {PF_PixelFormat_ARGB128, "F"}};

// Returns the session's own parameter, so writing through the reference changes what the next
// render reads. It can only find parameters after the params setup has run.
PF_ParamDef& P(HostSession& s, const char* name) {
    PF_ParamDef* p = FindParam(s, name);
    if (!p) {
        std::fprintf(stderr, "no parameter %s\n", name);
        // A misspelt or renamed parameter ends the whole test program here; carrying on would
        // render a frame that lacks the setting its name promises.
        std::abort();
    }
    return *p;
}

// Converts to 16.16 fixed point, rounding to the nearest step: 15.25 becomes 15.25 * 65536 =
// 999424. The value must lie within about -32768 to 32768 to fit.
PF_Fixed Fixed(double v) { return static_cast<PF_Fixed>(std::lround(v * 65536.0)); }

// Takes coordinates already in fixed point, so that the limit cases can hand in INT32_MAX and
// INT32_MIN, which need not pass through Fixed.
void SetPoint(HostSession& s, const char* name, PF_Fixed x, PF_Fixed y) {
    P(s, name).u.td.x_value = x;
    P(s, name).u.td.y_value = y;
}

// A look that shows every part of the gradient on a small layer: a few repeats across it, the
// centre off the middle, turned, with colours and opacities that differ in every channel.
void BaseLook(HostSession& s, int geometry, int repeat, int falloff, int space, int blend) {
    P(s, "Rodaveda Geometry").u.pd.value = geometry;
    P(s, "Repeat Mode").u.pd.value = repeat;
    P(s, "Falloff").u.pd.value = falloff;
    P(s, "Interpolation").u.pd.value = space;
    P(s, "Blend Mode").u.pd.value = blend;
    // On the default 37 by 23 layer the middle is (18.5, 11.5), so this centre is off it on both
    // axes and a mirrored or swapped axis changes the picture.
    P(s, "Rodaveda Center").u.td.x_value = Fixed(15.25);
    P(s, "Rodaveda Center").u.td.y_value = Fixed(10.5);
    P(s, "Rodaveda Rotation").u.ad.value = Fixed(33.0);
    P(s, "Rodaveda Size").u.fs_d.value = 11.5;
    P(s, "Rodaveda Offset").u.fs_d.value = 0.15;
    P(s, "Form Aspect Ratio").u.fs_d.value = 140.0;
    P(s, "Form Divisions").u.fs_d.value = 3.5;
    P(s, "Form Points").u.sd.value = 5;
    P(s, "Start Color").u.cd.value = {255, 240, 120, 16};
    P(s, "End Color").u.cd.value = {255, 12, 60, 220};
    // None of the three opacities is 0 or 100, which keeps the base look off the full-opacity
    // shortcuts. Cases that want those set the opacities again afterwards.
    P(s, "Start Opacity").u.fs_d.value = 95.0;
    P(s, "End Opacity").u.fs_d.value = 45.0;
    P(s, "Opacity").u.fs_d.value = 80.0;
}

// Joins the parts with slashes, so {"time", "Linear"} gives "time/Linear". Parts must hold no
// blanks, because the digest table splits its lines there.
std::string Name(std::initializer_list<std::string> parts) {
    std::string n;
    for (const std::string& p : parts) {
        if (!n.empty()) n += '/';
        n += p;
    }
    return n;
}

} // namespace

// Returns the cases group by group. Names must be unique across all groups, since each is a key in
// the digest table. Closures capture by value because they run long after the loop variables are
// gone, and once for every variant the test renders.
std::vector<GoldenCase> GoldenCases() {
    std::vector<GoldenCase> cases;

    // Every shape x repeat x depth, with the falloff, interpolation and blend mode turning
    // through their lists at different strides, and dither on every other frame.
    {
        // Counts the cases across all three loops and picks the turning settings. Adding a shape,
        // repeat or depth in the middle therefore changes the settings and names of the cases
        // after it.
        int i = 0;
        for (int g = 1; g <= 5; ++g) {
            for (int r = 1; r <= 3; ++r) {
                for (const Depth& d : kDepths) {
                    const int f = 1 + i % 4;
                    // The strides 5 and 7 share no factor with the list lengths 6 and 26, so the
                    // 45 cases reach every interpolation and every blend mode. At i = 4 (Linear,
                    // Mirror, 16 bits) the falloff is 1, the interpolation 1 + 20 % 6 = 3 and the
                    // blend 1 + 28 % 26 = 3, giving
                    // "grid/Linear/Mirror/Linear/Lab/StencilAlpha/16/plain".
                    const int c = 1 + (i * 5) % 6;
                    const int b = 1 + (i * 7) % 26;
                    const bool dither = i % 2 == 1;
                    GoldenCase k;
                    k.name = Name({"grid", kShapes[g - 1], kRepeats[r - 1], kFalloffs[f - 1], kSpaces[c - 1],
                                   kBlends[b - 1], d.name, dither ? "dither" : "plain"});
                    k.format = d.format;
                    k.set = [=](HostSession& s) {
                        BaseLook(s, g, r, f, c, b);
                        P(s, "Dither (8-bit)").u.bd.value = dither ? 1 : 0;
                    };
                    cases.push_back(std::move(k));
                    ++i;
                }
            }
        }
    }

    // Every shape x falloff x interpolation, 8-bit, Normal; the repeat mode turning.
    {
        int i = 0;
        for (int g = 1; g <= 5; ++g) {
            for (int f = 1; f <= 4; ++f) {
                for (int c = 1; c <= 6; ++c) {
                    // Six interpolations per falloff is a whole number of turns of three, so the
                    // repeat follows the interpolation: RGB and HCL go with Cycle, LinearRGB and
                    // HSVCW with Mirror, Lab and HSVCCW with Constant.
                    const int r = 1 + i % 3;
                    GoldenCase k;
                    k.name = Name({"look", kShapes[g - 1], kFalloffs[f - 1], kSpaces[c - 1], kRepeats[r - 1]});
                    k.set = [=](HostSession& s) { BaseLook(s, g, r, f, c, 2); };
                    cases.push_back(std::move(k));
                    ++i;
                }
            }
        }
    }

    // Every blend mode (separators included) at every depth, over a cycling ellipse, and over
    // an angular sweep with dither on.
    for (int b = 1; b <= 26; ++b) {
        for (const Depth& d : kDepths) {
            GoldenCase k;
            k.name = Name({"blend", kBlends[b - 1], "Ellipse", d.name});
            k.format = d.format;
            k.set = [=](HostSession& s) { BaseLook(s, 2, 1, 1, 1, b); };
            cases.push_back(std::move(k));
        }
        // The closing "dither" part keeps this name apart from the plain Angular blend cases
        // further down, which end in their depth.
        GoldenCase k;
        k.name = Name({"blend", kBlends[b - 1], "Angular", "8", "dither"});
        k.set = [=](HostSession& s) {
            BaseLook(s, 5, 1, 2, 4, b);
            P(s, "Dither (8-bit)").u.bd.value = 1;
            P(s, "Dither Seed").u.sd.value = 77;
        };
        cases.push_back(std::move(k));
    }

    // Shape details: divisions and direction of Angular, corners of Polygon, aspects, two
    // points, time, full opacity (the exact shortcuts) and zero opacity.
    for (double divisions : {1.0, 2.5, 7.0, 64.0, 512.0}) {
        for (int direction : {1, 2}) {
            GoldenCase k;
            char buf[32];
            // %g drops trailing zeros, so the names read "div1", "div2.5" and "div512". The format
            // is part of the key.
            std::snprintf(buf, sizeof buf, "div%g", divisions);
            k.name = Name({"angular", buf, direction == 1 ? "cw" : "ccw"});
            k.set = [=](HostSession& s) {
                // The direction also picks the repeat mode: cw frames (1) run under Mirror (2) and
                // ccw frames (2) under Constant (3). The name does not say so.
                BaseLook(s, 5, 1 + direction, 1, 1, 2);
                P(s, "Form Divisions").u.fs_d.value = divisions;
                P(s, "Form Direction").u.pd.value = direction;
            };
            cases.push_back(std::move(k));
        }
    }
    for (int points : {2, 3, 4, 5, 8, 64}) {
        for (int r = 1; r <= 3; ++r) {
            GoldenCase k;
            k.name = Name({"polygon", "points" + std::to_string(points), kRepeats[r - 1]});
            k.set = [=](HostSession& s) {
                BaseLook(s, 4, r, 1, 2, 2);
                P(s, "Form Points").u.sd.value = points;
            };
            cases.push_back(std::move(k));
        }
    }
    for (int g : {2, 3}) {
        for (double aspect : {5.0, 37.5, 100.0, 250.0, 9999.0}) {
            GoldenCase k;
            char buf[32];
            std::snprintf(buf, sizeof buf, "aspect%g", aspect);
            k.name = Name({"aspect", kShapes[g - 1], buf});
            k.set = [=](HostSession& s) {
                BaseLook(s, g, 1, 1, 1, 2);
                P(s, "Form Aspect Ratio").u.fs_d.value = aspect;
            };
            cases.push_back(std::move(k));
        }
    }
    for (const Depth& d : kDepths) {
        for (int r = 1; r <= 3; ++r) {
            GoldenCase k;
            k.name = Name({"twopoints", kRepeats[r - 1], d.name});
            k.format = d.format;
            k.set = [=](HostSession& s) {
                BaseLook(s, 1, r, 1, 3, 2);
                // The centre and size from the base look stay set; this mode and the two slanting
                // points, both inside the layer, are what set these frames apart.
                P(s, "Coord Mode").u.pd.value = 2;
                SetPoint(s, "Rodaveda Start", Fixed(3.0), Fixed(20.0));
                SetPoint(s, "Rodaveda End", Fixed(30.5), Fixed(4.25));
            };
            cases.push_back(std::move(k));
        }
    }
    for (int g = 1; g <= 5; ++g) {
        GoldenCase k;
        k.name = Name({"time", kShapes[g - 1]});
        // 47 / 24 is about 1.96 seconds, a time that is not a whole second, so rounding it to one
        // would be a different time.
        k.request.currentTime = 47;
        k.request.timeScale = 24;
        k.set = [=](HostSession& s) {
            BaseLook(s, g, 1, 3, 5, 2);
            P(s, "Rodaveda Speed").u.fs_d.value = -1.3;
        };
        cases.push_back(std::move(k));
    }
    for (int g = 1; g <= 5; ++g) {
        for (const Depth& d : kDepths) {
            // Only the start opacity changes; the end and overall opacities are 100 in both. A
            // "none" frame therefore has a transparent start and a full end, and is not a frame
            // without a gradient.
            for (double opacity : {100.0, 0.0}) {
                GoldenCase k;
                k.name = Name({"opacity", kShapes[g - 1], d.name, opacity == 100.0 ? "full" : "none"});
                k.format = d.format;
                k.set = [=](HostSession& s) {
                    BaseLook(s, g, 3, 1, 1, 2);
                    P(s, "Start Opacity").u.fs_d.value = opacity;
                    P(s, "End Opacity").u.fs_d.value = 100.0;
                    P(s, "Opacity").u.fs_d.value = 100.0;
                };
                cases.push_back(std::move(k));
            }
        }
    }

    // Normal at 16 bits and float under Cycle and Mirror for every shape, the falloff and the
    // interpolation turning.
    for (int g = 1; g <= 5; ++g) {
        for (int r = 1; r <= 2; ++r) {
            for (const Depth& d : kDepths) {
                if (d.format == PF_PixelFormat_ARGB32) continue;
                // Worked out from the shape and repeat alone, with no running counter, so both
                // depths of a pair share one look. Linear under Cycle gets 1 + 2 % 4 = 3
                // (SmoothIn) and 1 + 3 % 6 = 4 (HCL).
                const int f = 1 + (g + r) % 4;
                const int c = 1 + (g * 2 + r) % 6;
                GoldenCase k;
                k.name = Name({"normal", kShapes[g - 1], kRepeats[r - 1], d.name});
                k.format = d.format;
                k.set = [=](HostSession& s) { BaseLook(s, g, r, f, c, 2); };
                cases.push_back(std::move(k));
            }
        }
    }
    // The 8-bit frames whose gradient covers every pixel at full weight (written from its bytes)
    // under Cycle and Mirror.
    for (int g = 1; g <= 5; ++g) {
        for (int r = 1; r <= 2; ++r) {
            GoldenCase k;
            k.name = Name({"fullweight", kShapes[g - 1], kRepeats[r - 1]});
            k.set = [=](HostSession& s) {
                // Falloff and interpolation depend on the shape only, so the two frames of a shape
                // differ in nothing but the repeat mode.
                BaseLook(s, g, r, 1 + g % 4, 1 + g % 6, 2);
                P(s, "Start Opacity").u.fs_d.value = 100.0;
                P(s, "End Opacity").u.fs_d.value = 100.0;
                P(s, "Opacity").u.fs_d.value = 100.0;
                // Written out so that the frame does not rest on the default of the parameter.
                P(s, "Dither (8-bit)").u.bd.value = 0;
            };
            cases.push_back(std::move(k));
        }
    }
    // Every blend mode at 16 bits and float over the other shapes, as over the ellipse above
    // (the separators, which blend nothing of their own, stay with the ellipse).
    for (int g : {1, 3, 4, 5}) {
        for (int b = 1; b <= 26; ++b) {
            if (std::string_view(kBlends[b - 1]).starts_with("Separator")) continue;
            for (const Depth& d : kDepths) {
                if (d.format == PF_PixelFormat_ARGB32) continue;
                GoldenCase k;
                k.name = Name({"blend", kBlends[b - 1], kShapes[g - 1], d.name});
                k.format = d.format;
                k.set = [=](HostSession& s) { BaseLook(s, g, 1, 1, 1, b); };
                cases.push_back(std::move(k));
            }
        }
    }

    // How the host renders: classic path, tiles, requested areas (the source window), drafts, odd
    // and tiny sizes.
    for (int g = 1; g <= 5; ++g) {
        for (const Depth& d : kDepths) {
            // The numeric value of the format serves only for its parity: at a given depth, dither
            // flips from one shape to the next. Only the classic case below uses it, and its name
            // does not show it.
            const bool dither = (g + static_cast<int>(d.format)) % 2 == 0;
            {
                GoldenCase k;
                k.name = Name({"classic", kShapes[g - 1], d.name});
                k.format = d.format;
                k.request.path = RenderPath::Classic;
                k.set = [=](HostSession& s) {
                    // Shapes 1 to 5 get blend modes 7 to 11: NegAdd, Multiply, Screen, Separator2
                    // and Overlay.
                    BaseLook(s, g, 1, 2, 3, 6 + g);
                    P(s, "Dither (8-bit)").u.bd.value = dither ? 1 : 0;
                };
                cases.push_back(std::move(k));
            }
            {
                GoldenCase k;
                k.name = Name({"tiles", kShapes[g - 1], d.name});
                k.format = d.format;
                // Neither side is a whole number of tiles (41 = 2 * 16 + 9, 29 = 4 * 7 + 1), so
                // some tiles must be cut short. Set both tile sizes together: the test decides on
                // tiling from the width alone.
                k.width = 41;
                k.height = 29;
                k.tileWidth = 16;
                k.tileHeight = 7;
                k.set = [=](HostSession& s) {
                    BaseLook(s, g, 1, 1, 4, 2);
                    P(s, "Dither (8-bit)").u.bd.value = 1;
                };
                cases.push_back(std::move(k));
            }
            {
                GoldenCase k;
                k.name = Name({"area", kShapes[g - 1], d.name});
                k.format = d.format;
                // Left, top, right, bottom. On the 37 by 23 layer this reaches 6 columns past the
                // left edge and 8 rows below the bottom, and leaves out the top 5 rows and the
                // right 12 columns. As the area is not empty, the test skips its tile variants
                // here.
                k.request.area = {-6, 5, 25, 31};
                k.set = [=](HostSession& s) {
                    BaseLook(s, g, 2, 4, 2, 18);
                    P(s, "Dither (8-bit)").u.bd.value = 1;
                };
                cases.push_back(std::move(k));
            }
            {
                GoldenCase k;
                k.name = Name({"draft", kShapes[g - 1], d.name});
                k.format = d.format;
                k.width = 39;
                k.height = 25;
                // The two axes have different scales, a third across and a half down, so mixing
                // them up would not go unnoticed.
                k.request.downsampleX = {1, 3};
                k.request.downsampleY = {1, 2};
                k.set = [=](HostSession& s) { BaseLook(s, g, 1, 1, 6, 12); };
                cases.push_back(std::move(k));
            }
        }
    }
    for (auto [w, h] : {std::pair{1, 1}, std::pair{1, 13}, std::pair{13, 1}, std::pair{3, 2}}) {
        for (const Depth& d : kDepths) {
            GoldenCase k;
            k.name = Name({"size", std::to_string(w) + "x" + std::to_string(h), d.name});
            k.format = d.format;
            k.width = w;
            k.height = h;
            k.set = [=](HostSession& s) {
                BaseLook(s, 2, 1, 1, 1, 2);
                // The centre of the base look would lie outside all of these layers, so the
                // gradient is moved and shrunk to fit around the first pixel.
                SetPoint(s, "Rodaveda Center", Fixed(0.5), Fixed(0.75));
                P(s, "Rodaveda Size").u.fs_d.value = 0.7;
            };
            cases.push_back(std::move(k));
        }
    }

    // Hostile values: every float parameter at once, per shape and depth, over float sources that
    // carry non-finite channels of their own.
    {
        const char* const floats[] = {"Rodaveda Size", "Rodaveda Offset", "Rodaveda Speed", "Form Aspect Ratio",
                                      "Form Divisions"};
        const char* const opacities[] = {"Start Opacity", "End Opacity", "Opacity"};
        // Runs in step with valueNames, and the loops below count both to a literal 7. 1e308 is
        // finite but becomes infinite when doubled, and is far beyond the range of a float; 5e-324
        // is the smallest positive double.
        const double values[] = {kNaN, kInf, -kInf, 1e308, -1e308, 0.0, 5e-324};
        const char* const valueNames[] = {"nan", "inf", "-inf", "1e308", "-1e308", "zero", "denormal"};
        // Blend modes that keep the layer's alpha, so that no frame can come out empty.
        const int blends[] = {2, 6, 7, 8, 9, 11, 12, 13, 14, 16, 17, 18, 20, 21, 22, 23, 25, 26};
        int i = 0;
        for (int g = 1; g <= 5; ++g) {
            for (int v = 0; v < 7; ++v) {
                // Seven values against three depths shifts the depth by one at each new shape, so
                // a value meets different depths: NaN is 8-bit for Linear, 16-bit for Ellipse and
                // float for Rectangle.
                const Depth& d = kDepths[i % 3];
                GoldenCase k;
                k.name = Name({"hostile", kShapes[g - 1], valueNames[v], d.name});
                k.format = d.format;
                // Changes the source only at float depth; the 8-bit and 16-bit fills make the same
                // pixels as for Pattern.
                k.source = Source::Hostile;
                k.request.currentTime = 31;
                // Every fourth case has a time scale of zero, which leaves the time in seconds
                // undefined; the others stand at 31/30 of a second.
                k.request.timeScale = i % 4 == 3 ? 0 : 30;
                k.request.path = i % 2 ? RenderPath::Classic : RenderPath::Smart;
                const double value = values[v];
                // The 18 is the length of blends and must change with it. At i = 10 (Ellipse,
                // 1e308) this picks blends[10] = 17, Darken, on a 16-bit frame down the smart
                // path.
                const int blend = blends[i % 18];
                k.set = [=](HostSession& s) {
                    BaseLook(s, g, 1 + i % 3, 1 + i % 4, 1 + i % 6, blend);
                    for (const char* name : floats) P(s, name).u.fs_d.value = value;
                    P(s, "Dither (8-bit)").u.bd.value = 1;
                };
                cases.push_back(std::move(k));
                ++i;
            }
        }
        for (int v = 0; v < 7; ++v) {
            for (int o = 0; o < 3; ++o) {
                const Depth& d = kDepths[(v + o) % 3];
                GoldenCase k;
                k.name = Name({"hostile-opacity", std::to_string(o), valueNames[v], d.name});
                k.format = d.format;
                const double value = values[v];
                k.set = [=](HostSession& s) {
                    // One opacity at a time goes bad while the other two keep their base values.
                    // The blend modes come out as 2, 9 and 16 (Normal, Screen, Lighten), all from
                    // the list above that keeps the layer's alpha.
                    BaseLook(s, 2, 1, 1, 1, 2 + o * 7);
                    P(s, opacities[o]).u.fs_d.value = value;
                };
                cases.push_back(std::move(k));
            }
        }
        // Integer and point parameters at their limits.
        for (int g = 1; g <= 5; ++g) {
            for (const Depth& d : kDepths) {
                GoldenCase k;
                k.name = Name({"limits", kShapes[g - 1], d.name});
                k.format = d.format;
                // A scale with a zero denominator, given to the host request alongside the extreme
                // parameters.
                k.request.downsampleX = {1, 0};
                k.set = [=](HostSession& s) {
                    BaseLook(s, g, 1, 1, 1, 26);
                    // Polygon gets the lowest integer and the other shapes the highest.
                    P(s, "Form Points").u.sd.value = g == 4 ? INT32_MIN : INT32_MAX;
                    P(s, "Dither Seed").u.sd.value = INT32_MIN;
                    P(s, "Dither (8-bit)").u.bd.value = 1;
                    SetPoint(s, "Rodaveda Center", INT32_MAX, INT32_MIN);
                    // As 16.16 degrees this is -32768, and its negation does not fit in 32 bits.
                    P(s, "Rodaveda Rotation").u.ad.value = INT32_MIN;
                    P(s, "Repeat Mode").u.pd.value = 7;       // outside the list
                    P(s, "Falloff").u.pd.value = -3;          // outside the list
                    P(s, "Interpolation").u.pd.value = 99;    // outside the list
                };
                cases.push_back(std::move(k));
            }
        }
        // Steps through modes 1, 6, 11, 16, 21 and 26: None, Add, Overlay, Lighten, Saturation and
        // DitherOnly. The parameters stay ordinary here, so the source pixels alone bring in the
        // non-finite values.
        for (int b = 1; b <= 26; b += 5) {
            GoldenCase k;
            k.name = Name({"hostile-source", kBlends[b - 1]});
            k.format = PF_PixelFormat_ARGB128;
            k.source = Source::Hostile;
            k.set = [=](HostSession& s) { BaseLook(s, 1 + b % 5, 1, 1, 1, b); };
            cases.push_back(std::move(k));
        }
    }
    return cases;
}

} // namespace golden
