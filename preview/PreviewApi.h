// rodaveda-preview's JSON API, apart from any socket: a request comes in as a plain record and
// goes out as one, so the tests and the fuzz target drive the same handlers the server does.
//
// One page is one session: an effect instance on its own layer in the embedded host. The page
// only draws and forwards; every answer (controls, frame, guides, project) is the host's.
//
//   POST   /api/sessions                    {}                       -> {"session", "width", "height", "bits", "params", "controls"}
//   DELETE /api/sessions/ID
//   GET    /api/sessions/ID/controls?frame=F&fps=R                   -> controls as --controls=json
//   POST   /api/sessions/ID/set    {"name", "value", "frame", "fps"} -> controls (a user's change)
//   POST   /api/sessions/ID/key    {"name", "value", "frame", "fps"} -> controls (a keyframe at that time)
//   POST   /api/sessions/ID/press  {"name", "frame", "fps"}          -> controls (a button)
//   GET    /api/sessions/ID/project                                  -> the project, as --save-project writes it
//   PUT    /api/sessions/ID/project?fit=0|1  (a project file)        -> controls with "layer", "startFrame", "warnings"
//                                      (loaded as --project loads it: on the black solid at the project's own
//                                      size; over a plate of another size warned, or rescaled with fit=1 as --fit)
//   GET    /api/sessions/ID/command?frame=F&fps=R                    -> the rodaveda-render command line (text)
//   GET    /api/sessions/ID/frame?frame=F&fps=R&downsample=N&format=rgba|png|tif|exr
//   GET    /api/sessions/ID/overlay?frame=F&fps=R&panel=layer|comp&zoom=Z&pan=X,Y
//                                   &layer-position=X,Y&layer-scale=S&layer-rotation=DEG
//                                                                    -> the display list, with the panel's mapping
//
// Values are text as --set takes them ("Ellipse", "960,540", "#ff8800", "on", "press"). A
// malformed request gets 400 with the renderer's own message as {"error": "..."} and leaves the
// session as it was.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "embedded_host/Worlds.h"

namespace preview {

struct ApiRequest {
    std::string method;                       // "GET", "POST", ...
    std::string path;                         // without the query
    std::map<std::string, std::string> query; // decoded
    std::string body;
    std::string host;   // the Host header
    std::string origin; // the Origin header, empty when the browser sent none
};

struct ApiResponse {
    int status = 200;
    std::string contentType = "application/json";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

// What every session starts from: the layer (a plate, or an opaque black solid) and the names
// under which the server is reached.
struct PreviewSettings {
    embedded_host::World layer;
    int bits = 8;
    std::string plate;                     // the plate's file, for the command line; empty: a solid
    std::vector<std::string> allowedHosts; // "127.0.0.1:8640", "localhost:8640", ...
    size_t maxSessions = 8;
    std::chrono::seconds idleTimeout{600};
    size_t maxBodyBytes = size_t{1} << 20;
};

struct PageSession; // one page's effect instance (PreviewApi.cpp)

// Every open page's session. Sessions idle longer than the timeout end at the next request;
// beyond maxSessions a new page is refused until one ends.
struct SessionTable {
    PreviewSettings settings;
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<PageSession>> sessions;
};

// Whether the request comes from the server's own page: its Host is one of the server's own
// names and an Origin, when given, is the same site. Anything else is refused, so a page on
// another site cannot drive the session.
bool SameOrigin(const PreviewSettings& settings, const ApiRequest& request);

// Answers one request. Safe to call from several threads at once; requests on one session are
// served one at a time, except that a change makes the session's running render obsolete: its
// abort check answers cancel and it is answered 409.
ApiResponse HandleRequest(SessionTable& table, const ApiRequest& request);

// The page's files, compiled into the program (PageFiles.cpp, made from preview/page/).
struct PageFile {
    const char* path;
    const char* contentType;
    const unsigned char* data;
    size_t size;
};
const PageFile* FindPageFile(const std::string& path);

} // namespace preview
