/*
 * Checks the command line's overlay options into a plan, then writes for each frame what the
 * host's panel shows: a picture of the frame with the guides drawn over it, or the guides' display
 * list as JSON. AddOverlayOptions binds the options, PlanOverlay checks them, and
 * CheckOverlayPanel tests the panel's size once the layer's size is known. WriteOverlay sends the
 * draw event, which fills a display list, and either hands that list to DisplayListJson or has
 * PaintPanel replay it through cairo. The file's extension alone picks the format. Encoded bytes
 * gather in memory and reach the disk only through WriteFileAtomically.
 */
#include "renderer/Overlay.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <vector>

#include <cairo-svg.h>
#include <cairo.h>

#include "renderer/FrameFiles.h"
#include "renderer/TextValues.h"

namespace renderer {
namespace {

namespace fs = std::filesystem;
using embedded_host::DisplayCall;
using embedded_host::PanelKind;
using embedded_host::PanelView;
using embedded_host::World;

// Stays under the 32767 pixels a side that cairo's image surfaces allow. At four bytes a pixel a
// full 30000x30000 picture still takes 3.6 GB.
constexpr int32_t kMaxPanelSide = 30000;

enum class OverlayKind { Png, Svg, Json };

// Ignores case, so "A.PNG" is a PNG. On an unknown extension `kind` is left as it was, which is
// why callers that go on to use it set it beforehand.
bool KindOf(const std::string& path, OverlayKind& kind) {
    std::string ext = fs::path(path).extension().string();
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // the bytes of a non-ASCII name can be.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".png") kind = OverlayKind::Png;
    else if (ext == ".svg") kind = OverlayKind::Svg;
    else if (ext == ".json") kind = OverlayKind::Json;
    else return false;
    return true;
}

// "X,Y" as two finite numbers.
bool ParsePair(std::string_view text, double& x, double& y) {
    // Splits at the first comma; whatever follows it, further commas included, goes to ParseReal
    // as the second number.
    const size_t comma = text.find(',');
    if (comma == std::string_view::npos) return false;
    return ParseReal(text.substr(0, comma), x) && ParseReal(text.substr(comma + 1), y);
}

// Collects what cairo encodes, so that the file is written whole by the renderer's own checked
// writer.
cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length) {
    // `closure` is the byte vector given when the stream was set up. Cairo calls this repeatedly
    // with successive pieces, so it must append, and the vector must live until the surface is
    // finished.
    auto* bytes = static_cast<std::vector<unsigned char>*>(closure);
    bytes->insert(bytes->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

// ---- the picture ----

double Channel8(const World& frame, int32_t x, int32_t y, int c) {
    // Reads one channel (0 alpha, 1 red, 2 green, 3 blue) on a scale of 0 to 255 whatever the
    // pixel depth. The result is left unrounded so that FrameSurface rounds just once, after
    // premultiplying: half of PF_MAX_CHAN16 gives 127.5.
    switch (frame.format) {
    case PF_PixelFormat_ARGB128: {
        const PF_PixelFloat& p = embedded_host::PixelAt<PF_PixelFloat>(frame, x, y);
        const float v[4] = {p.alpha, p.red, p.green, p.blue};
        // NaN is caught first because clamp would pass it through and it has no integer to round
        // to. Float values beyond the range are cut off: 1.5 becomes 255.
        const double clamped = std::isnan(v[c]) ? 0.0 : std::clamp(static_cast<double>(v[c]), 0.0, 1.0);
        return clamped * 255.0;
    }
    case PF_PixelFormat_ARGB64: {
        const PF_Pixel16& p = embedded_host::PixelAt<PF_Pixel16>(frame, x, y);
        const A_u_short v[4] = {p.alpha, p.red, p.green, p.blue};
        return v[c] * 255.0 / PF_MAX_CHAN16;
    }
    default: {
        const PF_Pixel8& p = embedded_host::PixelAt<PF_Pixel8>(frame, x, y);
        const A_u_char v[4] = {p.alpha, p.red, p.green, p.blue};
        return v[c];
    }
    }
}

// The frame as cairo's 8-bit premultiplied image (straight alpha in the host's worlds).
cairo_surface_t* FrameSurface(const World& frame) {
    // The caller destroys the surface. A surface that failed is returned as it is: once used as a
    // source it puts the drawing context in error, and WriteOverlay finds that in the context's
    // status.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, frame.def.width, frame.def.height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) return surface;
    // Cairo requires a flush before its pixels are touched directly and a mark_dirty afterwards;
    // otherwise it may work from stale contents.
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int32_t y = 0; y < frame.def.height; ++y) {
        // The stride is in bytes and may exceed four times the width, so each row is found from it
        // and not from the pixel count. The product is taken in size_t so that a tall image does
        // not overflow int.
        auto* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
        for (int32_t x = 0; x < frame.def.width; ++x) {
            const double a = Channel8(frame, x, y, 0);
            // Red 200 under alpha 128 becomes 200 * 128 / 255 = 100.4, stored as 100.
            auto premultiplied = [&](int c) {
                return static_cast<uint32_t>(std::lround(Channel8(frame, x, y, c) * a / 255.0));
            };
            // CAIRO_FORMAT_ARGB32 is a native-endian 32-bit word with alpha in the top byte, hence
            // shifts and not single byte writes.
            row[x] = static_cast<uint32_t>(std::lround(a)) << 24 | premultiplied(1) << 16 | premultiplied(2) << 8 |
                     premultiplied(3);
        }
    }
    cairo_surface_mark_dirty(surface);
    return surface;
}

// Only builds the path; the caller sets width and colour and strokes it. Closing adds the last
// segment with a join in place of two caps. An empty point list leaves an empty path, which draws
// nothing.
void TracePath(cairo_t* cr, const DisplayCall& call) {
    cairo_new_path(cr);
    for (size_t i = 0; i < call.points.size(); ++i) {
        if (i == 0) cairo_move_to(cr, call.points[i][0], call.points[i][1]);
        else cairo_line_to(cr, call.points[i][0], call.points[i][1]);
    }
    if (call.closed) cairo_close_path(cr);
}

// The theme's look: light strokes and handles over a soft dark shadow, offset down and right,
// built from a few widening, fading passes.
struct ShadowPass {
    // `widen` is the extra width in total, half of it on either side. The passes overlap, so the
    // shadow is darkest in the middle: 1 - 0.90 * 0.84 * 0.70 = 0.47 opaque, fading to 0.10 at the
    // rim.
    double widen, alpha;
};
constexpr ShadowPass kShadowPasses[] = {{4.0, 0.10}, {2.5, 0.16}, {1.2, 0.30}};
constexpr double kShadowOffset = 1.0;
constexpr double kStrokeWidth = 1.4;
constexpr double kOverlayGrey = 0.96;

// All shadow passes come before the light stroke, which would otherwise be darkened by them. The
// path is traced anew each time because cairo_stroke consumes it.
void DrawStroke(cairo_t* cr, const DisplayCall& call) {
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    if (call.shadow) {
        for (const ShadowPass& pass : kShadowPasses) {
            // The offset applies only while the path is traced. Cairo's restore brings back the
            // transformation but keeps the path, so the shifted shadow is stroked in plain panel
            // coordinates.
            cairo_save(cr);
            cairo_translate(cr, kShadowOffset, kShadowOffset);
            TracePath(cr, call);
            cairo_restore(cr);
            cairo_set_source_rgba(cr, 0, 0, 0, pass.alpha);
            cairo_set_line_width(cr, kStrokeWidth + pass.widen);
            cairo_stroke(cr);
        }
    }
    TracePath(cr, call);
    cairo_set_source_rgb(cr, kOverlayGrey, kOverlayGrey, kOverlayGrey);
    cairo_set_line_width(cr, kStrokeWidth);
    cairo_stroke(cr);
}

// `call.at` is the square's centre and `side` is in panel pixels, so handles keep their size at
// any zoom. A shadow pass grows the square by half its `widen` on each edge: side 7 with widen 4
// fills an 11-pixel square.
void DrawVertex(cairo_t* cr, const DisplayCall& call, double side) {
    const double x = call.at.x - side / 2, y = call.at.y - side / 2;
    if (call.shadow) {
        for (const ShadowPass& pass : kShadowPasses) {
            const double grow = pass.widen / 2;
            cairo_rectangle(cr, x + kShadowOffset - grow, y + kShadowOffset - grow, side + 2 * grow, side + 2 * grow);
            cairo_set_source_rgba(cr, 0, 0, 0, pass.alpha);
            cairo_fill(cr);
        }
    }
    cairo_rectangle(cr, x, y, side, side);
    cairo_set_source_rgb(cr, kOverlayGrey, kOverlayGrey, kOverlayGrey);
    cairo_fill(cr);
}

// The panel: its background, the composition's area (composition panel), the frame placed
// where the panel shows the layer, then the display list in drawing order.
void PaintPanel(cairo_t* cr, const PanelView& view, int32_t layerWidth, int32_t layerHeight, int32_t panelWidth,
                int32_t panelHeight, cairo_surface_t* frame, int32_t frameWidth, int32_t frameHeight,
                const std::vector<DisplayCall>& calls, double vertexSide) {
    cairo_set_source_rgb(cr, 0.13, 0.13, 0.13);
    cairo_rectangle(cr, 0, 0, panelWidth, panelHeight);
    cairo_fill(cr);
    if (view.kind == PanelKind::Composition) {
        // A composition size that is not positive falls back to the layer's size.
        const double cw = view.compositionWidth > 0 ? view.compositionWidth : layerWidth;
        const double ch = view.compositionHeight > 0 ? view.compositionHeight : layerHeight;
        cairo_save(cr);
        // Cairo applies the transformation set last first, so a point lands at (point - pan) *
        // zoom. With zoom 2 and pan 10, x = 60 falls on panel x = 100.
        cairo_scale(cr, view.zoom, view.zoom);
        cairo_translate(cr, -view.panX, -view.panY);
        cairo_rectangle(cr, 0, 0, cw, ch);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_fill(cr);
        cairo_restore(cr);
    }
    const embedded_host::PanelTransform t = embedded_host::PanelMapping(view, layerWidth, layerHeight);
    cairo_matrix_t m;
    // cairo_matrix_init takes the coefficients column by column, so yx comes before xy; swapping
    // them would turn a rotated layer the wrong way.
    cairo_matrix_init(&m, t.xx, t.yx, t.xy, t.yy, t.x0, t.y0);
    cairo_save(cr);
    cairo_transform(cr, &m);
    // A draft frame covers the whole layer.
    cairo_scale(cr, static_cast<double>(layerWidth) / frameWidth, static_cast<double>(layerHeight) / frameHeight);
    // One unit is now one frame pixel: a 960-wide frame of a 1920-wide layer has been scaled by 2.
    cairo_set_source_surface(cr, frame, 0, 0);
    // The filter belongs to the source pattern, so it has to be set after the source is.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_restore(cr);

    // Runs after the restore because the calls hold panel coordinates already; under the layer's
    // transformation they would be mapped twice.
    for (const DisplayCall& call : calls) {
        if (call.op == DisplayCall::Op::Stroke) DrawStroke(cr, call);
        else DrawVertex(cr, call, vertexSide);
    }
}

// ---- JSON ----

void AppendFloat(std::string& out, float v) {
    char buffer[32];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, v); // shortest text that reads back exactly
    out.append(buffer, r.ptr);
}

// Separate from AppendFloat because the type decides the digits: 0.1f widened to double would
// print as 0.10000000149011612. The shortest form of a double takes at most 24 characters, so the
// buffer suffices; to_chars adds no terminator, hence the append up to r.ptr.
void AppendDouble(std::string& out, double v) {
    char buffer[32];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
    out.append(buffer, r.ptr);
}

} // namespace

// The options are bound to the fields of `o` by reference, so `o` must outlive the parsing.
// Defaults shown in the help are the values `o` holds at this call.
void AddOverlayOptions(CLI::App& app, OverlayOptions& o) {
    app.add_option("--overlay", o.file,
                   "What the panel shows, the guides over the frame, as .png .svg or .json (the host's "
                   "display list); with or without -o; with --frames a run of # numbers the files. A picture "
                   "holds 1 to 30000 pixels each way at --zoom; a display list any")
        ->type_name("FILE");
    // The empty description keeps the validator's own list of choices out of the help, where the
    // type name already gives them.
    app.add_option("--panel", o.panel, "The panel the overlay is drawn in")
        ->type_name("layer|comp")
        ->check(CLI::Validator(CLI::IsMember({"layer", "comp"})).description(""))
        ->capture_default_str();
    app.add_option("--zoom", o.zoom, "The panel's zoom (1 is 100 %)")->type_name("Z")->capture_default_str();
    app.add_option("--pan", o.pan, "What the panel's top-left corner shows, in layer (or composition) pixels")
        ->type_name("X,Y");
    app.add_option("--layer-position", o.layerPosition,
                   "Composition panel: where the layer's centre lies (default: the composition's centre)")
        ->type_name("X,Y");
    app.add_option("--layer-scale", o.layerScale, "Composition panel: the layer's scale (1 is 100 %)")
        ->type_name("S")
        ->capture_default_str();
    app.add_option("--layer-rotation", o.layerRotation, "Composition panel: the layer's rotation, clockwise")
        ->type_name("DEG")
        ->capture_default_str();
}

// Every view option is checked even without --overlay. `enabled` is set last, so a refused plan
// stays disabled though its view may be partly filled.
bool PlanOverlay(const OverlayOptions& o, bool frames, OverlayPlan& plan, std::string& error) {
    plan = OverlayPlan{};
    PanelView& view = plan.view;
    view.kind = o.panel == "comp" ? PanelKind::Composition : PanelKind::Layer;
    // Written as a negated range so that NaN, which fails every comparison, is refused too.
    if (!(o.zoom >= 0.01 && o.zoom <= 64)) {
        error = "--zoom: expected a factor from 0.01 to 64";
        return false;
    }
    view.zoom = o.zoom;
    if (!o.pan.empty() && !ParsePair(o.pan, view.panX, view.panY)) {
        error = "--pan \"" + o.pan + "\": expected X,Y in pixels";
        return false;
    }
    if (!o.layerPosition.empty()) {
        if (!ParsePair(o.layerPosition, view.layerPositionX, view.layerPositionY)) {
            error = "--layer-position \"" + o.layerPosition + "\": expected X,Y in composition pixels";
            return false;
        }
        // A flag is needed because 0,0 is a valid position and cannot stand for "not given".
        view.layerPositionGiven = true;
    }
    // Negative factors are let through; they mirror the layer.
    if (!std::isfinite(o.layerScale) || std::fabs(o.layerScale) > 1000) {
        error = "--layer-scale: expected a factor from -1000 to 1000";
        return false;
    }
    // A layer scaled to nothing has no panel position to map back from: no guide could be drawn.
    if (std::fabs(o.layerScale) < 1e-6) {
        error = "--layer-scale: a layer scaled to 0 cannot be drawn nor mapped back; give a factor other than 0";
        return false;
    }
    if (!std::isfinite(o.layerRotation)) {
        error = "--layer-rotation: expected degrees";
        return false;
    }
    view.layerScale = o.layerScale;
    view.layerRotationDegrees = o.layerRotation;
    // Without a file the plan stays disabled but still carries the checked view.
    if (o.file.empty()) return true;

    OverlayKind kind;
    // Only the verdict matters here; the later steps derive the kind again from the path.
    if (!KindOf(o.file, kind)) {
        error = "--overlay \"" + o.file + "\": the extension must be .png, .svg or .json";
        return false;
    }
    if (!frames && HasFramePlaceholder(o.file)) {
        error = "--overlay \"" + o.file + "\" names a sequence; give the frames with --frames, or a plain file name";
        return false;
    }
    if (frames) {
        if (!ParseFramePattern(o.file, plan.pattern, error)) {
            error = "--overlay: " + error;
            return false;
        }
        plan.sequence = true;
    }
    plan.file = o.file;
    plan.enabled = true;
    return true;
}

// Needs only the layer's size, so it can run before any frame is rendered. SVG is held to the same
// limits as PNG; a disabled plan passes.
bool CheckOverlayPanel(const OverlayPlan& plan, int32_t layerWidth, int32_t layerHeight, std::string& error) {
    OverlayKind kind = OverlayKind::Png;
    if (!plan.enabled || !KindOf(plan.file, kind) || kind == OverlayKind::Json) return true; // a list needs no raster
    int32_t width = 0, height = 0;
    embedded_host::PanelSize(plan.view, layerWidth, layerHeight, width, height);
    if (width >= 1 && height >= 1 && width <= kMaxPanelSide && height <= kMaxPanelSide) return true;
    error = "--overlay \"" + plan.file + "\": the panel at this zoom is " + std::to_string(width) + "x" +
            std::to_string(height) + " pixels; a picture must be from 1 to " + std::to_string(kMaxPanelSide) +
            " on each side (lower --zoom, or write the display list as .json)";
    return false;
}

// With the pattern "guide_####.png", frame 7 gives "guide_0007.png"; a plan without a sequence
// gives the same file for every frame.
std::string OverlayPath(const OverlayPlan& plan, int32_t frame) {
    return plan.sequence ? FramePath(plan.pattern, frame) : plan.file;
}

// Width and height are the panel's, in pixels. Calls keep their drawing order, one to a line. The
// strings written are all fixed words, so nothing needs escaping.
std::string DisplayListJson(const PanelView& view, int32_t width, int32_t height, const std::vector<DisplayCall>& calls) {
    std::string out = "{\"panel\": \"";
    out += view.kind == PanelKind::Composition ? "comp" : "layer";
    out += "\", \"width\": " + std::to_string(width) + ", \"height\": " + std::to_string(height) + ", \"calls\": [";
    for (size_t i = 0; i < calls.size(); ++i) {
        const DisplayCall& c = calls[i];
        out += i ? ",\n  " : "\n  ";
        if (c.op == DisplayCall::Op::Stroke) {
            out += "{\"op\": \"stroke\", \"closed\": ";
            out += c.closed ? "true" : "false";
            out += ", \"shadow\": ";
            out += c.shadow ? "true" : "false";
            out += ", \"points\": [";
            for (size_t p = 0; p < c.points.size(); ++p) {
                out += p ? ", [" : "[";
                AppendFloat(out, c.points[p][0]);
                out += ", ";
                AppendFloat(out, c.points[p][1]);
                out += "]";
            }
            out += "]}";
        } else {
            out += "{\"op\": \"fill_vertex\", \"shadow\": ";
            out += c.shadow ? "true" : "false";
            out += ", \"at\": [";
            AppendDouble(out, c.at.x);
            out += ", ";
            AppendDouble(out, c.at.y);
            out += "]}";
        }
    }
    out += calls.empty() ? "]}\n" : "\n]}\n";
    return out;
}

// `failure` may be null. The order is event, size check, drawing, writing; each step that fails
// returns with `error` set before the file is written.
bool WriteOverlay(embedded_host::HostSession& session, const OverlayPlan& plan, const World& frame,
                  A_long currentTime, A_u_long timeScale, const std::string& path, std::string& error,
                  FailureKind* failure) {
    embedded_host::DrawingState drawing;
    // Set before the event is sent, so that the size is there to be asked for during drawing;
    // PaintPanel is given the same field, which keeps the handles drawn in step with it.
    drawing.answers.vertexSize = kRendererVertexSize;
    const embedded_host::DrawEventResult result =
        embedded_host::SendDrawEvent(session, plan.view, currentTime, timeScale, drawing);
    // The command is blamed unless a later step says otherwise: a host error sets Machine, and
    // WriteFileAtomically receives the pointer as well.
    if (failure) *failure = FailureKind::Command;
    if (result.err != PF_Err_NONE) {
        error = "drawing the overlay failed: host error " + std::to_string(result.err);
        if (failure) *failure = FailureKind::Machine;
        return false;
    }
    const int32_t lw = session.layerWidth, lh = session.layerHeight;
    // Repeated here with the session's own layer size, so the surfaces below are created only with
    // sides in range.
    if (!CheckOverlayPanel(plan, lw, lh, error)) return false;
    int32_t width = 0, height = 0;
    embedded_host::PanelSize(plan.view, lw, lh, width, height);

    OverlayKind kind = OverlayKind::Png;
    // The result can be ignored because PlanOverlay accepted the extension already.
    KindOf(path, kind);
    std::vector<unsigned char> bytes;
    if (kind == OverlayKind::Json) {
        // A display list needs no pixels, so this branch returns before any cairo object exists
        // that would have to be released.
        const std::string text = DisplayListJson(plan.view, width, height, drawing.displayList);
        bytes.assign(text.begin(), text.end());
        return WriteFileAtomically(path, bytes, error, failure);
    }

    cairo_surface_t* image = FrameSurface(frame);
    cairo_surface_t* target = kind == OverlayKind::Svg
                                  ? cairo_svg_surface_create_for_stream(AppendBytes, &bytes, width, height)
                                  : cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    // Sizes in pixels, so that a viewer shows the picture at the PNG's size.
    if (kind == OverlayKind::Svg) cairo_svg_surface_set_document_unit(target, CAIRO_SVG_UNIT_PX);
    // A failed target gives a context in error, on which drawing calls do nothing. That is why
    // PaintPanel checks nothing and one look at the status afterwards is enough.
    cairo_t* cr = cairo_create(target);
    PaintPanel(cr, plan.view, lw, lh, width, height, image, frame.def.width, frame.def.height, drawing.displayList,
               drawing.answers.vertexSize);
    // Has to be read before the context is destroyed, since its errors go with it.
    cairo_status_t status = cairo_status(cr);
    cairo_destroy(cr);
    if (status == CAIRO_STATUS_SUCCESS && kind == OverlayKind::Png)
        status = cairo_surface_write_to_png_stream(target, AppendBytes, &bytes);
    // Finishing makes the SVG surface send its remaining output to `bytes`, so the vector is
    // complete only after this. The surface is destroyed later so that an error from this last
    // step can still be read.
    cairo_surface_finish(target);
    if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(target);
    cairo_surface_destroy(target);
    cairo_surface_destroy(image);
    if (status != CAIRO_STATUS_SUCCESS) {
        error = "cannot draw \"" + path + "\": " + cairo_status_to_string(status);
        return false;
    }
    return WriteFileAtomically(path, bytes, error, failure);
}

} // namespace renderer
