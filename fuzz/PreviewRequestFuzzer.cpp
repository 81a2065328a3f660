// Requests to rodaveda-preview's API as any page, script or tool could send them: a few requests
// in a row on one session, each with a chosen address and method and arbitrary query values and
// body. Beyond the sanitizers' findings: every answer is one of the API's statuses, never a
// failure of the server itself (500: nothing here makes the effect or the host fail); every
// refusal says why in JSON; a refused change leaves the session's project as it was.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "fuzz/FuzzChecks.h"
#include "preview/PreviewApi.h"
#include "renderer/ImageIO.h"

using fuzz::Check;

namespace {

constexpr const char* kActions[] = {"controls", "set", "key", "press", "project", "command", "frame", "overlay", "", "nope"};
constexpr const char* kMethods[] = {"GET", "POST", "PUT", "DELETE"};
constexpr const char* kQuery[] = {"frame", "fps", "downsample", "format", "panel", "zoom", "pan", "layer-position",
                                  "layer-scale", "layer-rotation"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    preview::SessionTable table;
    renderer::MakeSolidLayer(table.settings.layer, 24, 16, 8);
    table.settings.allowedHosts = {"127.0.0.1:8640"};
    table.settings.maxBodyBytes = 4096;
    const auto call = [&](std::string method, std::string path, std::string body,
                          std::map<std::string, std::string> query = {}) {
        return preview::HandleRequest(table, {std::move(method), std::move(path), std::move(query), std::move(body),
                                              "127.0.0.1:8640", ""});
    };
    const preview::ApiResponse opened = call("POST", "/api/sessions", "{}");
    Check(opened.status == 201, "a session opens", opened.status);
    const std::string base = "/api/sessions/" + nlohmann::json::parse(opened.body)["session"].get<std::string>();

    for (int i = 0; i < 6 && in.remaining_bytes() > 0; ++i) {
        const std::string action = in.PickValueInArray(kActions);
        const std::string method = in.PickValueInArray(kMethods);
        std::map<std::string, std::string> query;
        const int fields = in.ConsumeIntegralInRange(0, 3);
        for (int f = 0; f < fields; ++f) query[in.PickValueInArray(kQuery)] = in.ConsumeRandomLengthString(24);
        const std::string body = in.ConsumeRandomLengthString(512);
        const std::string before = call("GET", base + "/project", "").body;
        const preview::ApiResponse r = call(method, action.empty() ? base : base + "/" + action, body, query);
        const int s = r.status;
        Check(s == 200 || s == 201 || s == 400 || s == 404 || s == 405 || s == 409 || s == 413, "an API status", s);
        if (s >= 400) {
            const nlohmann::json error = nlohmann::json::parse(r.body, nullptr, false);
            Check(!error.is_discarded() && error.contains("error") && error["error"].is_string(), "a refusal says why", s);
            if (action.empty() && method == "DELETE") continue;
            const preview::ApiResponse after = call("GET", base + "/project", "");
            if (after.status == 200) Check(after.body == before, "a refusal changes nothing", s);
        }
        if (action.empty() && method == "DELETE" && s == 200) break; // the session ended
    }
    return 0;
}
