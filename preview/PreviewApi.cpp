#include "preview/PreviewApi.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <random>

#include <nlohmann/json.hpp>

#include "embedded_host/Panels.h"
#include "params/ParamTable.h"
#include "renderer/EffectSession.h"
#include "renderer/ImageIO.h"
#include "renderer/Options.h"
#include "renderer/Overlay.h"
#include "renderer/Project.h"
#include "renderer/TextValues.h"

namespace preview {

using embedded_host::World;
using renderer::EffectSession;
using renderer::SessionError;
using Json = nlohmann::json;

// ---- One page's session ----------------------------------------------------------------------

struct PageSession {
    // Serves the session's requests one at a time.
    std::mutex mutex;
    EffectSession session;
    // Counts the requests that make a running render obsolete (changes and newer frames); a
    // render stops through the host's abort check once the count has moved on.
    std::atomic<uint64_t> generation{0};
    std::chrono::steady_clock::time_point lastUsed = std::chrono::steady_clock::now();
};

namespace {

// Failures a request can meet, as the status and the message the page shows.
struct Refusal {
    int status;
    std::string message;
};
[[noreturn]] void Refuse(int status, std::string message) { throw Refusal{status, std::move(message)}; }

// A fresh effect instance on the server's layer, as rodaveda-render opens one.
void OpenOn(EffectSession& session, const PreviewSettings& settings) {
    if (settings.layer.storage.empty()) {
        renderer::OpenSession(session, settings.layer.def.width, settings.layer.def.height, settings.bits);
    } else {
        renderer::OpenSession(session, settings.layer);
    }
}

// The time a request names: a frame number at a frame rate, as --time and --fps have it.
struct RequestTime {
    A_long currentTime = 0;
    renderer::TimeBase base;
    int32_t frame = 0;
    double fps = 30;
};

RequestTime TimeOf(const std::string& frameText, const std::string& fpsText) {
    RequestTime t;
    if (!fpsText.empty() && (!renderer::ParseReal(fpsText, t.fps) || !renderer::TimeBaseForFps(t.fps, t.base)))
        Refuse(400, "fps \"" + fpsText + "\": expected a rate above 0 and at most 1000 frames per second");
    if (fpsText.empty()) renderer::TimeBaseForFps(t.fps, t.base);
    if (!frameText.empty() && (!renderer::ParseInteger(frameText, t.frame) || t.frame < 0 ||
                               !renderer::FrameTime(t.base, t.frame, t.currentTime)))
        Refuse(400, "frame \"" + frameText + "\": expected a frame number from 0 within the host's time range");
    return t;
}

void MoveTo(EffectSession& session, const RequestTime& t) { renderer::SetSessionTime(session, t.currentTime, t.base); }

double Seconds(const RequestTime& t) { return static_cast<double>(t.currentTime) / t.base.timeScale; }

std::string Field(const Json& body, const char* name, bool required = true) {
    const auto it = body.find(name);
    if (it == body.end()) {
        if (required) Refuse(400, std::string("\"") + name + "\" is missing");
        return {};
    }
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number_integer()) return std::to_string(it->get<int64_t>());
    if (it->is_number()) {
        char text[32];
        std::snprintf(text, sizeof text, "%.17g", it->get<double>());
        return text;
    }
    Refuse(400, std::string("\"") + name + "\" must be text or a number");
}

Json ParseBody(const std::string& body) {
    Json json = Json::parse(body, nullptr, false);
    if (json.is_discarded() || !json.is_object()) Refuse(400, "the request body is not a JSON object");
    return json;
}

ApiResponse JsonAnswer(std::string text, int status = 200) {
    ApiResponse r;
    r.status = status;
    r.body = std::move(text);
    return r;
}

ApiResponse Controls(EffectSession& session) { return JsonAnswer(renderer::SessionControlsJson(session)); }

std::string NewSessionId() {
    static std::mutex mutex;
    static std::random_device device;
    std::lock_guard lock(mutex);
    char text[33];
    std::snprintf(text, sizeof text, "%08x%08x%08x%08x", device(), device(), device(), device());
    return text;
}

// ---- Changes -----------------------------------------------------------------------------------

// A user's change in the application's controls: the effect is told where it supervises the
// parameter and may convert the placement or show a warning; a parameter with keyframes takes
// the change as a keyframe at the request's time, and keeps the keyframes a project gave it.
ApiResponse SetParam(EffectSession& session, const Json& body, bool press) {
    const std::string name = Field(body, "name");
    const std::string value = press ? "press" : Field(body, "value");
    const renderer::UserChange change = renderer::ParseSetChange(name + "=" + value);
    if (press != (change.setting.kind == PF_Param_BUTTON))
        Refuse(400, "\"" + name + "\" " + (press ? "is not a button" : "is a button; press it"));
    MoveTo(session, TimeOf(Field(body, "frame", false), Field(body, "fps", false)));
    session.host->messages.clear();
    renderer::PlayControlChange(session, change);
    return Controls(session);
}

// A keyframe at the request's time, as --key reads one.
ApiResponse KeyParam(EffectSession& session, const Json& body) {
    const std::string name = Field(body, "name");
    const std::string value = Field(body, "value");
    const RequestTime t = TimeOf(Field(body, "frame", false), Field(body, "fps", false));
    char seconds[40];
    std::snprintf(seconds, sizeof seconds, "%.17g", Seconds(t));
    const renderer::UserChange change = renderer::ParseKeyChange(name + "@" + seconds + "=" + value);
    MoveTo(session, t);
    session.host->messages.clear();
    renderer::PlayControlChange(session, change);
    return Controls(session);
}

// A project replaces the session, as rodaveda-render --project starts one: a fresh instance with
// the project's values restored (not a user's change). On the black solid it takes the layer the
// project was made on; over a plate of another size its values stay in pixels, said in
// `warnings`, unless `fit` rescales them to the plate (--fit). The old session stays when it fails.
void LoadProject(EffectSession& session, const PreviewSettings& settings, const std::string& text, const RequestTime& t,
                 bool fit, std::vector<std::string>& warnings) {
    renderer::Project project;
    std::string error;
    if (!renderer::ParseProject(text, rodaveda::kParamTable, project, error)) Refuse(400, "project: " + error);
    EffectSession fresh;
    if (settings.layer.storage.empty() && project.layer.width > 0 && project.layer.height > 0)
        renderer::OpenSession(fresh, project.layer.width, project.layer.height, settings.bits);
    else
        OpenOn(fresh, settings);
    renderer::LoadSessionProject(fresh, project, "project", fit, &warnings);
    MoveTo(fresh, t);
    renderer::ApplySessionEffect(fresh);
    session = std::move(fresh);
}

// The answer to a loaded project: the controls, with the layer the session now has, its start
// frame and what the page should tell the user.
ApiResponse LoadedProject(EffectSession& session, const std::vector<std::string>& warnings) {
    Json answer = Json::parse(renderer::SessionControlsJson(session));
    answer["layer"] = {{"width", session.layer.def.width}, {"height", session.layer.def.height}};
    answer["startFrame"] = session.startFrame;
    answer["warnings"] = warnings;
    return JsonAnswer(answer.dump(-1, ' ', false, Json::error_handler_t::replace));
}

std::string ProjectText(const EffectSession& session, bool indented) { return renderer::SessionProjectJson(session, indented); }

// The rodaveda-render command that renders this frame unchanged: the project as a file, then the
// render from it.
ApiResponse CommandLine(const EffectSession& session, const PreviewSettings& settings, const RequestTime& t) {
    char seconds[40];
    std::snprintf(seconds, sizeof seconds, "%.17g", static_cast<double>(t.currentTime) / t.base.timeScale);
    char fps[32];
    std::snprintf(fps, sizeof fps, "%.17g", t.fps);
    // The session's own layer: a loaded project may have brought its size.
    std::string layer = settings.plate.empty() ? "--size " + std::to_string(session.layer.def.width) + "x" +
                                                     std::to_string(session.layer.def.height)
                                               : "--input '" + settings.plate + "'";
    ApiResponse r;
    r.contentType = "text/plain; charset=utf-8";
    r.body = "cat > look.json <<'EOF'\n" + ProjectText(session, true) + "\nEOF\nrodaveda-render " + layer + " --bits " +
             std::to_string(settings.bits) + " --project look.json --fps " + fps + " --time " + seconds +
             " -o frame.png\n";
    return r;
}

// ---- Frames ------------------------------------------------------------------------------------

// The frame for the page's canvas: straight RGBA, 8 bits, rows packed. Deeper frames are shown
// rounded to 8 bits; the download keeps the depth. One pass row by row, the depth chosen once per
// frame: this pass weighs on every frame the page draws.
template <class Pixel, class To8>
void PackCanvasRows(const World& frame, unsigned char* out, To8 to8) {
    const int32_t w = frame.def.width, h = frame.def.height;
    for (int32_t y = 0; y < h; ++y) {
        const Pixel* p = &embedded_host::PixelAt<Pixel>(frame, 0, y);
        for (int32_t x = 0; x < w; ++x, ++p, out += 4) {
            out[0] = to8(p->red);
            out[1] = to8(p->green);
            out[2] = to8(p->blue);
            out[3] = to8(p->alpha);
        }
    }
}

std::string CanvasPixels(const World& frame) {
    std::string bytes(static_cast<size_t>(frame.def.width) * static_cast<size_t>(frame.def.height) * 4, '\0');
    auto* out = reinterpret_cast<unsigned char*>(bytes.data());
    switch (frame.format) {
    case PF_PixelFormat_ARGB32: PackCanvasRows<PF_Pixel8>(frame, out, [](A_u_char v) { return v; }); break;
    case PF_PixelFormat_ARGB64:
        // The host's 16-bit white is 32768.
        PackCanvasRows<PF_Pixel16>(frame, out, [](A_u_short v) {
            return static_cast<unsigned char>((std::min<uint32_t>(v, 32768) * 255 + 16384) / 32768);
        });
        break;
    default:
        PackCanvasRows<PF_PixelFloat>(frame, out, [](PF_FpShort v) {
            return static_cast<unsigned char>(!(v > 0.0f) ? 0 : v >= 1.0f ? 255 : static_cast<int>(v * 255.0f + 0.5f));
        });
        break;
    }
    return bytes;
}

// "render;dur=12.5": a step's duration in milliseconds, as the browser's Server-Timing header reads it.
std::string Timing(const char* step, std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
    char text[64];
    std::snprintf(text, sizeof text, "%s;dur=%.1f", step, std::chrono::duration<double, std::milli>(to - from).count());
    return text;
}

ApiResponse Frame(PageSession& page, const PreviewSettings& settings, const ApiRequest& request, uint64_t generation) {
    const auto get = [&](const char* name) {
        const auto it = request.query.find(name);
        return it == request.query.end() ? std::string() : it->second;
    };
    const RequestTime t = TimeOf(get("frame"), get("fps"));
    int32_t downsample = 1;
    if (!get("downsample").empty() && (!renderer::ParseInteger(get("downsample"), downsample) || downsample < 1 || downsample > 64))
        Refuse(400, "downsample \"" + get("downsample") + "\": expected a whole number from 1 to 64");
    const std::string format = get("format").empty() ? "rgba" : get("format");
    if (format != "rgba" && format != "png" && format != "tif" && format != "exr")
        Refuse(400, "format \"" + format + "\": expected rgba, png, tif or exr");
    const bool download = format != "rgba";
    std::string error;
    if (download && !renderer::CheckOutputFormat("frame." + format, settings.bits, error)) Refuse(400, error);

    renderer::FrameRequest render;
    render.time = t.currentTime;
    render.base = t.base;
    render.downsample = downsample;
    // A frame for the screen stops as soon as a newer change or frame is asked for; a download
    // is the user's own and runs to its end.
    embedded_host::HostSession& host = *page.session.host;
    if (!download) host.abortCheck = [&page, generation] { return page.generation.load() != generation; };
    World output;
    const auto started = std::chrono::steady_clock::now();
    try {
        output = renderer::RenderSessionFrame(page.session, render);
    } catch (const SessionError&) {
        const bool obsolete = host.abortCheck && host.abortCheck();
        host.abortCheck = nullptr;
        if (obsolete) Refuse(409, "a newer change made this frame obsolete");
        throw;
    }
    host.abortCheck = nullptr;
    const auto rendered = std::chrono::steady_clock::now();

    ApiResponse r;
    r.headers.push_back({"X-Frame-Width", std::to_string(output.def.width)});
    r.headers.push_back({"X-Frame-Height", std::to_string(output.def.height)});
    if (!download) {
        r.contentType = "application/octet-stream";
        r.body = CanvasPixels(output);
        r.headers.push_back({"Server-Timing", Timing("render", started, rendered) + ", " +
                                                  Timing("pixels", rendered, std::chrono::steady_clock::now())});
        return r;
    }
    renderer::OutputSettings out;
    out.software = renderer::Software();
    out.description = ProjectText(page.session, false);
    std::vector<unsigned char> bytes;
    if (!renderer::EncodeImage("frame." + format, output, out, bytes, error)) Refuse(500, error);
    r.contentType = format == "png" ? "image/png" : format == "tif" ? "image/tiff" : "image/x-exr";
    r.body.assign(bytes.begin(), bytes.end());
    r.headers.push_back({"Content-Disposition", "attachment; filename=\"frame." + format + "\""});
    return r;
}

// ---- Guides ------------------------------------------------------------------------------------

// The effect's guides for the panel, with the panel's mapping from layer pixels to the panel's,
// so that the page can place the frame and the handles where the guides are.
ApiResponse Overlay(EffectSession& session, const ApiRequest& request) {
    const auto get = [&](const char* name) {
        const auto it = request.query.find(name);
        return it == request.query.end() ? std::string() : it->second;
    };
    const RequestTime t = TimeOf(get("frame"), get("fps"));
    renderer::OverlayOptions options;
    if (!get("panel").empty()) options.panel = get("panel");
    if (!get("zoom").empty() && !renderer::ParseReal(get("zoom"), options.zoom)) Refuse(400, "zoom \"" + get("zoom") + "\": expected a number");
    options.pan = get("pan");
    options.layerPosition = get("layer-position");
    if (!get("layer-scale").empty() && !renderer::ParseReal(get("layer-scale"), options.layerScale))
        Refuse(400, "layer-scale \"" + get("layer-scale") + "\": expected a number");
    if (!get("layer-rotation").empty() && !renderer::ParseReal(get("layer-rotation"), options.layerRotation))
        Refuse(400, "layer-rotation \"" + get("layer-rotation") + "\": expected a number");
    options.file = "guides.json";
    renderer::OverlayPlan plan;
    std::string error;
    if (!renderer::PlanOverlay(options, false, plan, error)) Refuse(400, error);

    const int32_t layerWidth = session.host->layerWidth, layerHeight = session.host->layerHeight;
    int32_t width = 0, height = 0;
    embedded_host::PanelSize(plan.view, layerWidth, layerHeight, width, height);
    if (width < 1 || height < 1 || width > 16384 || height > 16384)
        Refuse(400, "the panel at this zoom is " + std::to_string(width) + "x" + std::to_string(height) +
                        " pixels; it must be from 1 to 16384 on each side");
    Json list = Json::parse(renderer::SessionOverlayJson(session, plan.view, t.currentTime, t.base.timeScale));
    const embedded_host::PanelTransform m = embedded_host::PanelMapping(plan.view, layerWidth, layerHeight);
    list["mapping"] = {m.xx, m.xy, m.yx, m.yy, m.x0, m.y0};
    list["vertexSize"] = renderer::kRendererVertexSize;
    return JsonAnswer(list.dump());
}

// ---- Routing -----------------------------------------------------------------------------------

std::shared_ptr<PageSession> FindSession(SessionTable& table, const std::string& id) {
    std::lock_guard lock(table.mutex);
    const auto it = table.sessions.find(id);
    if (it == table.sessions.end()) Refuse(404, "no open session \"" + id.substr(0, 40) + "\"; reload the page");
    it->second->lastUsed = std::chrono::steady_clock::now();
    return it->second;
}

// Ends the sessions idle for longer than the timeout. Called with the table locked.
void EndIdleSessions(SessionTable& table) {
    const auto now = std::chrono::steady_clock::now();
    std::erase_if(table.sessions, [&](const auto& entry) {
        std::unique_lock busy(entry.second->mutex, std::try_to_lock);
        return busy.owns_lock() && now - entry.second->lastUsed > table.settings.idleTimeout;
    });
}

// The parameter list as --list-params=json has it, each popup with its menu as the host shows it
// ("menu": labels in value order, "(-" a separator), so the page reads a popup's value directly,
// and the buttons, which hold no value and so are not listed there.
Json ParamList() {
    Json list = Json::parse(renderer::ParamListJson());
    for (const rodaveda::ParamRow& row : rodaveda::kParamTable)
        if (row.kind == PF_Param_BUTTON)
            list.push_back({{"id", row.id}, {"index", static_cast<int>(row.index)}, {"name", row.name}, {"kind", "button"}});
    for (Json& entry : list) {
        const int32_t position = entry.value("index", 0);
        if (position < 1 || position >= static_cast<int32_t>(rodaveda::kParamTable.size())) continue;
        const rodaveda::ParamRow& row = rodaveda::kParamTable[static_cast<size_t>(position)];
        if (row.kind != PF_Param_POPUP) continue;
        Json menu = Json::array();
        for (std::string_view label : renderer::PopupLabels(row)) menu.push_back(std::string(label));
        entry["menu"] = menu;
    }
    return list;
}

ApiResponse OpenSession(SessionTable& table) {
    auto page = std::make_shared<PageSession>();
    OpenOn(page->session, table.settings);
    MoveTo(page->session, TimeOf("", ""));
    renderer::ApplySessionEffect(page->session);
    const std::string id = NewSessionId();
    {
        std::lock_guard lock(table.mutex);
        EndIdleSessions(table);
        if (table.sessions.size() >= table.settings.maxSessions)
            Refuse(503, "too many pages are open (" + std::to_string(table.settings.maxSessions) +
                            "); close one, or wait until an idle one ends");
        table.sessions.emplace(id, page);
    }
    Json answer = {{"session", id},
                   {"width", table.settings.layer.def.width},
                   {"height", table.settings.layer.def.height},
                   {"bits", table.settings.bits},
                   {"params", ParamList()},
                   {"controls", Json::parse(renderer::SessionControlsJson(page->session))}};
    return JsonAnswer(answer.dump(), 201);
}

ApiResponse Route(SessionTable& table, const ApiRequest& request) {
    if (request.body.size() > table.settings.maxBodyBytes)
        Refuse(413, "the request body is larger than " + std::to_string(table.settings.maxBodyBytes) + " bytes");
    const std::string& path = request.path;
    if (path == "/api/sessions") {
        if (request.method != "POST") Refuse(405, "open a session with POST");
        return OpenSession(table);
    }
    const std::string prefix = "/api/sessions/";
    if (path.rfind(prefix, 0) != 0) Refuse(404, "no such address");
    const std::string rest = path.substr(prefix.size());
    const size_t slash = rest.find('/');
    const std::string id = rest.substr(0, slash);
    const std::string action = slash == std::string::npos ? std::string() : rest.substr(slash + 1);
    const auto get = [&](const char* name) {
        const auto it = request.query.find(name);
        return it == request.query.end() ? std::string() : it->second;
    };

    if (action.empty()) {
        if (request.method != "DELETE") Refuse(405, "end a session with DELETE");
        std::lock_guard lock(table.mutex);
        if (table.sessions.erase(id) == 0) Refuse(404, "no open session");
        return JsonAnswer("{}");
    }

    const std::shared_ptr<PageSession> page = FindSession(table, id);
    const bool change = request.method != "GET" && request.method != "HEAD";
    const bool screenFrame = action == "frame" && (get("format").empty() || get("format") == "rgba");
    // A change or a newer frame for the screen makes the running render obsolete at once, before
    // it waits for the session.
    const uint64_t generation = change || screenFrame ? ++page->generation : page->generation.load();
    std::lock_guard lock(page->mutex);
    EffectSession& session = page->session;

    if (action == "controls" && request.method == "GET") {
        MoveTo(session, TimeOf(get("frame"), get("fps")));
        // The application updates the controls whenever the time moves.
        if (PF_Err err = embedded_host::SendUpdateParamsUI(*session.host))
            Refuse(500, "the effect's control update failed: " + renderer::HostError(err));
        return Controls(session);
    }
    if ((action == "set" || action == "press" || action == "key") && request.method == "POST") {
        const Json body = ParseBody(request.body);
        if (action == "key") return KeyParam(session, body);
        return SetParam(session, body, action == "press");
    }
    if (action == "project" && request.method == "GET") {
        ApiResponse r = JsonAnswer(ProjectText(session, true));
        r.headers.push_back({"Content-Disposition", "attachment; filename=\"look.json\""});
        return r;
    }
    if (action == "project" && request.method == "PUT") {
        const std::string fit = get("fit");
        if (fit != "" && fit != "0" && fit != "1") Refuse(400, "fit \"" + fit + "\": expected 0 or 1");
        std::vector<std::string> warnings;
        LoadProject(session, table.settings, request.body, TimeOf(get("frame"), get("fps")), fit == "1", warnings);
        return LoadedProject(session, warnings);
    }
    if (action == "command" && request.method == "GET") return CommandLine(session, table.settings, TimeOf(get("frame"), get("fps")));
    if (action == "frame" && request.method == "GET") return Frame(*page, table.settings, request, generation);
    if (action == "overlay" && request.method == "GET") return Overlay(session, request);
    Refuse(404, "no such address");
}

// Messages quote what the user sent, which need not be UTF-8: such bytes are replaced, never thrown.
std::string ErrorJson(const std::string& message) {
    return Json{{"error", message}}.dump(-1, ' ', false, Json::error_handler_t::replace);
}

} // namespace

bool SameOrigin(const PreviewSettings& settings, const ApiRequest& request) {
    const auto& hosts = settings.allowedHosts;
    if (std::find(hosts.begin(), hosts.end(), request.host) == hosts.end()) return false;
    if (request.origin.empty()) return true;
    return std::any_of(hosts.begin(), hosts.end(), [&](const std::string& h) { return request.origin == "http://" + h; });
}

ApiResponse HandleRequest(SessionTable& table, const ApiRequest& request) {
    if (!SameOrigin(table.settings, request)) {
        return JsonAnswer(ErrorJson("refused: this server answers only its own page (Host \"" + request.host.substr(0, 80) +
                                    "\", Origin \"" + request.origin.substr(0, 80) + "\")"),
                          403);
    }
    if (request.path.rfind("/api/", 0) != 0) {
        const PageFile* file = FindPageFile(request.path == "/" ? "/index.html" : request.path);
        if (!file || (request.method != "GET" && request.method != "HEAD")) return JsonAnswer(ErrorJson("no such page"), 404);
        ApiResponse r;
        r.contentType = file->contentType;
        r.body.assign(reinterpret_cast<const char*>(file->data), file->size);
        return r;
    }
    try {
        return Route(table, request);
    } catch (const Refusal& refusal) {
        return JsonAnswer(ErrorJson(refusal.message), refusal.status);
    } catch (const SessionError& e) {
        // The user's mistake is a 400; the effect's or host's failure a 500, and the session serves on.
        return JsonAnswer(ErrorJson(e.what()), e.kind == renderer::SessionErrorKind::Value ? 400 : 500);
    } catch (const std::bad_alloc&) {
        return JsonAnswer(ErrorJson("out of memory: render smaller"), 500);
    } catch (const std::exception& e) {
        return JsonAnswer(ErrorJson(e.what()), 500);
    }
}

} // namespace preview
