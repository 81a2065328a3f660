// import rodaveda: the effect in a Python pipeline script, one wrapper per call of the session
// library the renderer uses (renderer/EffectSession.h). Frames are NumPy arrays, height x width
// x 4 (RGBA, straight alpha) of uint8, uint16 (the renderer's files' 0 to 65535) or float32, as
// rodaveda-render's files hold them. A user's bad name or value raises ValueError, a failed render
// RuntimeError, each with the renderer's own message.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "renderer/EffectSession.h"
#include "renderer/ImageIO.h"
#include "renderer/Options.h"
#include "renderer/Overlay.h"
#include "renderer/Project.h"

namespace py = pybind11;
using namespace renderer;

namespace {

// Declared noreturn so that a function such as ValueText can end in this call without a return
// statement. The Value kind is what the translator in the module block turns into Python's
// ValueError.
[[noreturn]] void Refuse(const std::string& message) { throw SessionError(SessionErrorKind::Value, message); }

// One Python session: the library's record and the lock that keeps one call at a time on it
// (render runs without the interpreter lock, so another thread may reach the same session).
struct PySession {
    // The mutex makes this record impossible to copy or move, which is why Open and FromProject
    // hand it to Python inside a unique_ptr. The mutex is not recursive either, so code that holds
    // it must not lock it again.
    EffectSession session;
    std::mutex mutex;
};

// Needs the interpreter lock, since it runs Python's own json module. Callers get plain dicts,
// lists and numbers, with a JSON null as None.
py::object ParseJson(const std::string& text) { return py::module_::import("json").attr("loads")(text); }

// A Python value as --set reads it: text as it is, True/False as on/off, numbers in full
// precision, a pair as "x,y".
std::string ValueText(const py::handle& value) {
    // The order of these tests matters. Text is itself a sequence, so "on" would otherwise reach
    // the pair branch and become "o,n". True and False are also ints in Python, so without the
    // earlier test for bool they would come out as "True" and "False".
    if (py::isinstance<py::str>(value)) return value.cast<std::string>();
    if (py::isinstance<py::bool_>(value)) return value.cast<bool>() ? "on" : "off";
    if (py::isinstance<py::int_>(value)) return py::str(value).cast<std::string>();
    if (py::isinstance<py::float_>(value)) {
        char text[40];
        // Seventeen significant digits read back as the same double, so 0.1 is written as
        // 0.10000000000000001. The longest such text is 24 characters, well within the buffer.
        std::snprintf(text, sizeof text, "%.17g", value.cast<double>());
        return text;
    }
    // Each half goes through this same function, so (960, 540.5) becomes "960,540.5" and a half of
    // an unsupported type is refused with its own type in the message.
    if (py::isinstance<py::sequence>(value) && py::len(value) == 2) {
        const py::sequence pair = value.cast<py::sequence>();
        return ValueText(pair[0]) + "," + ValueText(pair[1]);
    }
    Refuse("a value is text, a number, True or False, or an (x, y) pair; got " +
           py::str(py::type::of(value)).cast<std::string>());
}

// Seconds as current time and time scale, as --time reads them.
void SecondsAt(double seconds, double fps, A_long& time, TimeBase& base) {
    // The rate is converted into a local first, so a refused fps leaves the caller's time base
    // untouched. The results, time and base, belong together: the time counts units of that base's
    // time scale, so neither can be replaced alone.
    TimeBase frames;
    if (!TimeBaseForFps(fps, frames)) Refuse("fps " + std::to_string(fps) + ": expected a rate above 0 and at most 1000");
    // A NaN or infinite time is refused before the conversion is tried, and a finite one that does
    // not fit the host's range gets the same message.
    if (!std::isfinite(seconds) || !SecondsTime(seconds, frames, time, base))
        Refuse("time " + std::to_string(seconds) + ": the time lies beyond the host's time range");
}

// ---- Layers from arrays ----------------------------------------------------------------------

template <class T>
embedded_host::World LayerOf(const py::array& array, int pixelBits, int bits) {
    // Gives the array itself when its rows already lie packed in C order, else a packed copy, as
    // for a slice such as a[:, ::2]. The local must live until LayerFromPixels returns, because
    // the raw pointer points into it.
    const auto data = py::array_t<T, py::array::c_style>::ensure(array);
    embedded_host::World layer;
    LayerFromPixels(data.data(), static_cast<int>(array.shape(2)), pixelBits, static_cast<int32_t>(array.shape(1)),
                    static_cast<int32_t>(array.shape(0)), bits, layer);
    return layer;
}

// Checks everything about the array before its memory is read: three dimensions, then size, then
// pixel type. Without a bit depth of its own the layer takes the array's, so a uint16 array gives
// a 16-bit layer.
embedded_host::World LayerFromArray(const py::array& array, std::optional<int> bits) {
    if (array.ndim() != 3 || (array.shape(2) != 3 && array.shape(2) != 4))
        Refuse("a layer is an array of height x width x 3 or 4 channels (RGB or RGBA); this one has shape " +
               py::str(py::tuple(py::cast(std::vector<py::ssize_t>(array.shape(), array.shape() + array.ndim()))))
                   .cast<std::string>());
    // The upper limit also makes the narrowing of the NumPy sizes to 32-bit integers in LayerOf
    // lossless, and the lower one refuses empty arrays.
    if (array.shape(0) < 1 || array.shape(1) < 1 || array.shape(0) > 30000 || array.shape(1) > 30000)
        Refuse("a layer is 1 to 30000 pixels each way");
    int pixelBits = 0;
    // Compares dtype objects by identity, which relies on NumPy sharing one object for each native
    // built-in type. A byte-swapped uint16 is a different object, so it is refused rather than
    // read with its bytes reversed.
    if (array.dtype().is(py::dtype::of<uint8_t>())) pixelBits = 8;
    else if (array.dtype().is(py::dtype::of<uint16_t>())) pixelBits = 16;
    else if (array.dtype().is(py::dtype::of<float>())) pixelBits = 32;
    else
        Refuse("a layer's pixels are uint8, uint16 (0 to 65535) or float32; this array holds " +
               py::str(array.dtype()).cast<std::string>());
    // Two depths are in play from here: pixelBits says how the array is stored and picks the
    // template type, while depth is what the layer is converted to. A uint8 array with bits=32 is
    // read as bytes and becomes a 32-bit layer.
    const int depth = bits.value_or(pixelBits);
    if (depth != 8 && depth != 16 && depth != 32) Refuse("bits " + std::to_string(depth) + ": expected 8, 16 or 32");
    switch (pixelBits) {
    case 8: return LayerOf<uint8_t>(array, 8, depth);
    case 16: return LayerOf<uint16_t>(array, 16, depth);
    default: return LayerOf<float>(array, 32, depth);
    }
}

// Zero for bits means "not given": the array's own depth with a layer, 8 for a solid. With a
// layer, width and height are ignored, since the array brings its own size.
std::unique_ptr<PySession> Open(int width, int height, int bits, const std::optional<py::array>& layer) {
    auto s = std::make_unique<PySession>();
    if (layer) OpenSession(s->session, LayerFromArray(*layer, bits == 0 ? std::nullopt : std::optional<int>(bits)));
    else OpenSession(s->session, width, height, bits == 0 ? 8 : bits);
    return s;
}

// A session restored from a project file or a frame the renderer wrote, as --project loads one:
// on the layer array when given, else a solid of the size given, else of the project's own size
// (1920x1080 for a project that does not say). A project made on another layer is said in
// Python's warnings; with `fit` its points and sizes are rescaled to this layer, as --fit does.
std::unique_ptr<PySession> FromProject(const std::string& path, std::optional<int> width, std::optional<int> height,
                                       int bits, const std::optional<py::array>& layer, bool fit) {
    // One of the two alone would mix the caller's size with the project's, for example a width of
    // 640 with a project height of 1080.
    if (width.has_value() != height.has_value()) Refuse("give the layer's width and height together, or neither");
    Project project;
    std::string error;
    if (!LoadProject(path, project, error)) Refuse(error);
    // Both sides must be positive for the project's size to count; otherwise the pair is replaced
    // as a whole. It only matters for a solid, because Open ignores the size when a layer array is
    // given.
    const Extent own = project.layer.width > 0 && project.layer.height > 0 ? project.layer : Extent{1920, 1080};
    auto s = Open(width.value_or(own.width), height.value_or(own.height), bits, layer);
    std::vector<std::string> warnings;
    // The session has to be open on its layer first, since the project is loaded into it and with
    // fit is rescaled to that layer. The quoted path is passed along as the project's name.
    LoadSessionProject(s->session, project, "\"" + path + "\"", fit, &warnings);
    const py::object warn = py::module_::import("warnings").attr("warn");
    // When the script's warning filter turns warnings into errors, this call throws; the
    // unique_ptr then frees the session and from_project raises instead of returning it.
    for (const std::string& w : warnings) warn(w, py::module_::import("builtins").attr("UserWarning"), 1);
    return s;
}

// The time a keyframe is given at, as text after --key's "@": seconds, or "fN" for frame N
// (counted from the session's start frame, placed when the change is played).
std::string KeyTimeText(const py::object& seconds, std::optional<int> frame) {
    // Yields the part between "@" and "=" of a key change: frame=24 gives "f24", 1.5 gives "1.5",
    // and text is passed on as it stands for ParseKeyChange to judge.
    if (frame && !seconds.is_none()) Refuse("give a keyframe's time in seconds or its frame number, not both");
    if (frame) return "f" + std::to_string(*frame);
    if (seconds.is_none()) Refuse("a keyframe needs its time: seconds, \"fN\" or frame=N");
    if (py::isinstance<py::str>(seconds)) return seconds.cast<std::string>();
    // Bool is excluded by name because Python counts it as an int, so True would otherwise be
    // taken as one second.
    if (py::isinstance<py::bool_>(seconds) || !(py::isinstance<py::int_>(seconds) || py::isinstance<py::float_>(seconds)))
        Refuse("a keyframe's time is seconds (a number) or \"fN\" for frame N; got " +
               py::str(py::type::of(seconds)).cast<std::string>());
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", seconds.cast<double>());
    return text;
}

// ---- Frames to arrays ------------------------------------------------------------------------

// The packed frame's storage handed to the array that then owns it: no copy.
template <class T>
py::array ArrayOf(embedded_host::World& frame) {
    const size_t h = static_cast<size_t>(frame.def.height), w = static_cast<size_t>(frame.def.width);
    // The vector moves to the heap and the capsule deletes it when the last array or view using it
    // is gone. Moving keeps the pixel address and leaves the frame's storage empty, so the frame's
    // pixels must not be used afterwards.
    auto* pixels = new std::vector<uint8_t>(std::move(frame.storage));
    py::capsule owner(pixels, [](void* p) { delete static_cast<std::vector<uint8_t>*>(p); });
    // No strides are given, so NumPy assumes packed rows: the storage must hold height x width x 4
    // values of T without row padding. Passing the owner is what makes the array refer to this
    // memory; without it pybind11 would copy the pixels.
    return py::array_t<T>({h, w, size_t{4}}, reinterpret_cast<const T*>(pixels->data()), owner);
}

// Builds and checks the whole request while the interpreter lock is held, renders without it, then
// wraps the result as an array once it is held again. The time comes from a frame number, from
// seconds, or else from the session.
py::array Render(PySession& s, std::optional<double> time, std::optional<int> frame, double fps, std::optional<int> startFrame,
                 int downsample, std::optional<std::vector<int>> window, int threads, const std::string& path,
                 std::optional<std::pair<int, int>> tile) {
    FrameRequest request;
    if (time && frame) Refuse("give the time or a frame number, not both");
    if (frame) {
        if (!TimeBaseForFps(fps, request.base)) Refuse("fps " + std::to_string(fps) + ": expected a rate above 0 and at most 1000");
        int32_t start = 0;
        if (startFrame) start = *startFrame;
        else {
            // Held only to copy the start frame. The lock must be gone before the render block
            // below, which takes the same mutex again.
            std::lock_guard lock(s.mutex);
            start = s.session.startFrame;
        }
        if (!FrameTime(request.base, *frame, request.time, start))
            Refuse("frame " + std::to_string(*frame) + " lies beyond the host's time range");
    } else if (time) {
        SecondsAt(*time, fps, request.time, request.base);
    } else { // the session's time
        // Time and base are copied under one lock, so they come from the same state of the session
        // even if another thread is setting its time.
        std::lock_guard lock(s.mutex);
        request.time = s.session.currentTime;
        request.base = s.session.base;
    }
    // Unknown text has to be stopped here, as the next line would treat anything but "classic" as
    // smart.
    if (path != "smart" && path != "classic") Refuse("path \"" + path + "\": expected \"smart\" or \"classic\"");
    request.path = path == "classic" ? embedded_host::RenderPath::Classic : embedded_host::RenderPath::Smart;
    request.downsample = downsample;
    request.threads = threads;
    if (tile) {
        if (tile->first < 1 || tile->second < 1) Refuse("a tile is at least 1x1 pixels");
        request.tile = {tile->first, tile->second};
    }
    if (window) {
        // The window arrives as a list of any length, so its size is checked before the four
        // elements are read. An empty or inverted one is refused as well: (10, 10, 10, 20) fails
        // because right does not exceed left.
        if (window->size() != 4) Refuse("a source window is (left, top, right, bottom) in pixels of the frame");
        request.area = {(*window)[0], (*window)[1], (*window)[2], (*window)[3]};
        if (request.area.right <= request.area.left || request.area.bottom <= request.area.top)
            Refuse("a source window's right and bottom lie beyond its left and top");
    }
    embedded_host::World output;
    {
        // The declaration order matters. Locals are destroyed in reverse, so the session lock is
        // dropped before the interpreter lock is taken back. The other way round, this thread
        // could wait for the interpreter while holding the session, and a thread holding the
        // interpreter could wait for the session. Nothing in this block may touch a Python object.
        py::gil_scoped_release free;
        std::lock_guard lock(s.mutex);
        output = RenderSessionFrame(s.session, request);
        PackFramePixels(output); // RGBA in place, as the renderer's files hold it
    }
    // The array's type follows the format of the frame that came back, not anything in the
    // request. The format still carries its ARGB name although the channels are now in RGBA order.
    switch (output.format) {
    case PF_PixelFormat_ARGB32: return ArrayOf<uint8_t>(output);
    case PF_PixelFormat_ARGB64: return ArrayOf<uint16_t>(output);
    default: return ArrayOf<float>(output);
    }
}

py::object Overlay(PySession& s, const std::string& panel, double zoom, std::optional<std::pair<double, double>> pan,
                   std::optional<std::pair<double, double>> layerPosition, double layerScale, double layerRotation,
                   std::optional<double> time) {
    if (panel != "layer" && panel != "comp") Refuse("panel \"" + panel + "\": expected \"layer\" or \"comp\"");
    OverlayOptions options;
    options.panel = panel;
    options.zoom = zoom;
    // The overlay options take points as text, so a pair is written out in full precision: (960,
    // 540) becomes "960,540". Two numbers of at most 24 characters and a comma fit the buffer.
    const auto pairText = [](std::pair<double, double> p) {
        char text[80];
        std::snprintf(text, sizeof text, "%.17g,%.17g", p.first, p.second);
        return std::string(text);
    };
    if (pan) options.pan = pairText(*pan);
    if (layerPosition) options.layerPosition = pairText(*layerPosition);
    options.layerScale = layerScale;
    options.layerRotation = layerRotation;
    OverlayPlan plan;
    std::string error;
    // Planning needs no session, so bad options are refused before the lock is taken.
    if (!PlanOverlay(options, false, plan, error)) Refuse(error);
    std::lock_guard lock(s.mutex);
    A_long at = s.session.currentTime;
    TimeBase base = s.session.base;
    // Replaces the session's time and base together. The rate of 30 only serves to choose a time
    // base, as in the time property's setter.
    if (time) SecondsAt(*time, 30, at, base);
    return ParseJson(SessionOverlayJson(s.session, plan.view, at, base.timeScale));
}

} // namespace

PYBIND11_MODULE(rodaveda, m) {
    m.doc() = "Lumora Rodaveda: the gradient effect through the embedded host, frames as NumPy arrays";

    // Pybind11 passes a thrown C++ exception here to be thrown again and sorted. Only SessionError
    // is caught; any other type leaves this function and goes on to the translators registered
    // before it.
    py::register_exception_translator([](std::exception_ptr p) {
        try {
            if (p) std::rethrow_exception(p);
        } catch (const SessionError& e) {
            if (e.kind == SessionErrorKind::Value) PyErr_SetString(PyExc_ValueError, e.what());
            else PyErr_SetString(PyExc_RuntimeError, e.what());
        }
    });

    m.def("params", [] { return ParseJson(ParamListJson()); },
          "Every parameter with its id, position, kind, default, range and choices (as --list-params=json).");

    py::class_<PySession>(m, "Session",
                          "The effect applied to one layer: an opaque black solid of width x height, or a layer "
                          "array (height x width x 3 or 4, uint8, uint16 or float32).")
        .def(py::init([](int width, int height, int bits, std::optional<py::array> layer) {
                 return Open(width, height, bits, layer);
             }),
             py::kw_only(), py::arg("width") = 1920, py::arg("height") = 1080, py::arg("bits") = 0,
             py::arg("layer") = py::none())
        .def_static(
            "from_project",
            &FromProject,
            "A session restored from a project file, or from a frame rodaveda-render wrote (not a user's change), "
            "with the project's start frame. The layer is `layer`, else a solid of `width` x `height`, else of the "
            "size the project was made on (1920x1080 when it does not say). On a layer of another size its points "
            "and sizes stay in pixels, with a UserWarning; fit=True rescales them to this layer, as --fit.",
            py::arg("path"), py::kw_only(), py::arg("width") = py::none(), py::arg("height") = py::none(),
            py::arg("bits") = 0, py::arg("layer") = py::none(), py::arg("fit") = false)
        .def_property(
            "time",
            [](PySession& s) {
                // The session keeps its time as a whole number of units, with timeScale units to
                // the second: 45 units at a scale of 30 read as 1.5.
                return static_cast<double>(s.session.currentTime) / static_cast<double>(s.session.base.timeScale);
            },
            [](PySession& s, double seconds) {
                A_long at = 0;
                TimeBase base;
                // Converted before the lock is taken, so a time that is refused leaves the
                // session's time and base as they were.
                SecondsAt(seconds, 30, at, base);
                std::lock_guard lock(s.mutex);
                SetSessionTime(s.session, at, base);
            },
            "The time of the next changes and of the controls, in seconds (default 0).")
        .def_property_readonly("width", [](const PySession& s) { return s.session.layer.def.width; })
        .def_property_readonly("height", [](const PySession& s) { return s.session.layer.def.height; })
        .def_property_readonly("bits", [](const PySession& s) { return s.session.bits; })
        .def_property(
            "start_frame",
            [](PySession& s) {
                std::lock_guard lock(s.mutex);
                return s.session.startFrame;
            },
            [](PySession& s, int32_t startFrame) {
                std::lock_guard lock(s.mutex);
                s.session.startFrame = startFrame;
            },
            "The frame at time 0, as a composition's start frame (a project's, else 0): frame numbers in "
            "render(frame=...) and key(frame=...) count from it, and saved projects keep it.")
        .def(
            "set",
            [](PySession& s, const std::string& name, const py::object& value) {
                // The text is made first, so a value of an unsupported type is refused without the
                // session being touched.
                const std::string text = ValueText(value);
                std::lock_guard lock(s.mutex);
                SetParam(s.session, name, text);
            },
            "A user's change of the parameter, as --set \"Name=value\".", py::arg("name"), py::arg("value"))
        .def(
            "key",
            [](PySession& s, const std::string& name, const py::object& seconds, const py::object& value,
               std::optional<int> frame, double fps) {
                // The value has a default only because Python requires one after the optional
                // seconds, so leaving it out must be caught here.
                if (value.is_none()) Refuse("a keyframe needs a value");
                const std::string text = name + "@" + KeyTimeText(seconds, frame) + "=" + ValueText(value);
                TimeBase base;
                if (!TimeBaseForFps(fps, base)) Refuse("fps " + std::to_string(fps) + ": expected a rate above 0 and at most 1000");
                std::vector<UserChange> changes = {ParseKeyChange(text)};
                std::lock_guard lock(s.mutex);
                // Must come before the change is played, since a key given as "fN" has no time
                // until the rate and start frame are applied. It runs under the lock because the
                // start frame belongs to the session.
                ResolveFrameKeys(changes, base, s.session.startFrame);
                PlayUserChanges(s.session, changes);
            },
            "A keyframe, as --key: at `seconds`, or at a frame (\"f24\" in place of the seconds, or frame=24) of "
            "`fps` counted from the session's start frame.",
            py::arg("name"), py::arg("seconds") = py::none(), py::arg("value") = py::none(), py::kw_only(),
            py::arg("frame") = py::none(), py::arg("fps") = 30.0)
        .def(
            "press",
            [](PySession& s, const std::string& name) {
                std::lock_guard lock(s.mutex);
                PressButton(s.session, name);
            },
            "Presses a button (\"Swap Colors\").", py::arg("name"))
        .def(
            "controls",
            [](PySession& s) {
                std::lock_guard lock(s.mutex);
                return ParseJson(SessionControlsJson(s.session));
            },
            "The controls as the user sees them, as --controls=json: values, shown, hidden or greyed, the last warning.")
        .def_property_readonly(
            "warnings",
            [](PySession& s) {
                std::lock_guard lock(s.mutex);
                // The lambda returns by value, so the result is complete before the lock is
                // released, and pybind11 turns it into a Python list afterwards.
                return SessionWarnings(s.session);
            },
            "Every warning the effect showed, in order.")
        .def("render", &Render,
             "Renders one frame: at `time` seconds, or frame number `frame` at `fps` counted from `start_frame` "
             "(default the session's). "
             "Returns height x width x 4 RGBA, straight alpha, uint8, uint16 or float32 by the session's bits.",
             py::kw_only(), py::arg("time") = py::none(), py::arg("frame") = py::none(), py::arg("fps") = 30.0,
             py::arg("start_frame") = py::none(), py::arg("downsample") = 1, py::arg("window") = py::none(),
             py::arg("threads") = 0, py::arg("path") = "smart", py::arg("tile") = py::none())
        .def("overlay", &Overlay, "The guides' display list, as --overlay x.json writes it.", py::kw_only(),
             py::arg("panel") = "layer", py::arg("zoom") = 1.0, py::arg("pan") = py::none(),
             py::arg("layer_position") = py::none(), py::arg("layer_scale") = 1.0, py::arg("layer_rotation") = 0.0,
             py::arg("time") = py::none())
        .def(
            "project",
            [](PySession& s) {
                std::lock_guard lock(s.mutex);
                return SessionProjectJson(s.session, true);
            },
            "The session as project text, as --save-project writes it.")
        .def(
            "save_project",
            [](PySession& s, const std::string& path) {
                std::lock_guard lock(s.mutex);
                SaveSessionProject(s.session, path);
            },
            "Writes the session as a project file, as --save-project.", py::arg("path"))
        .def(
            "fail_host_call",
            [](PySession& s, const std::string& text) {
                // Parsed before either lock is taken, so text that is refused changes nothing.
                const embedded_host::Fault fault = ParseHostFault(text);
                std::lock_guard lock(s.mutex);
                std::vector<embedded_host::Fault> faults;
                {
                    std::lock_guard log(s.session.host->log.mutex);
                    // SetHostFaults is given the whole list, so the present faults are copied and
                    // the new one appended; passing the new one alone would lose them. The log has
                    // its own mutex, taken inside the session's and held only for this copy.
                    faults = s.session.host->log.faults;
                }
                faults.push_back(fault);
                SetHostFaults(s.session, faults);
            },
            "Makes the host answer a call with an error, as --fail-host-call \"call[@occurrence][=code]\" "
            "(occurrences counted from this call on).",
            py::arg("call"));
}
