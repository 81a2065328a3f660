#include "preview/PreviewServer.h"

namespace preview {
namespace {

ApiRequest ToApi(const httplib::Request& in) {
    ApiRequest out;
    out.method = in.method;
    out.path = in.path;
    for (const auto& [name, value] : in.params) out.query.emplace(name, value);
    out.body = in.body;
    out.host = in.get_header_value("Host");
    out.origin = in.get_header_value("Origin");
    return out;
}

} // namespace

void ServeApi(httplib::Server& server, SessionTable& table) {
    server.set_payload_max_length(table.settings.maxBodyBytes);
    server.set_read_timeout(5);
    server.set_write_timeout(30);
    // An answer leaves at once: with Nagle's algorithm, a small answer written after its headers
    // waits for the browser's delayed acknowledgement, some 40 ms on every change and guide list.
    server.set_tcp_nodelay(true);
    // The page keeps its connections for a whole session of drags.
    server.set_keep_alive_max_count(100000);
    const auto serve = [&table](const httplib::Request& in, httplib::Response& out) {
        ApiResponse answer = HandleRequest(table, ToApi(in));
        out.status = answer.status;
        for (const auto& [name, value] : answer.headers) out.set_header(name, value);
        out.set_header("Cache-Control", "no-store");
        out.set_header("Content-Type", answer.contentType);
        // A frame is megabytes: handed over, not copied.
        out.body = std::move(answer.body);
    };
    // Every address and method goes to the one request handler, which routes by itself.
    server.Get(".*", serve).Post(".*", serve).Put(".*", serve).Delete(".*", serve);
}

std::vector<std::string> OwnHosts(const std::string& address, int port) {
    const std::string p = std::to_string(port);
    std::vector<std::string> hosts = {"127.0.0.1:" + p, "localhost:" + p, "[::1]:" + p};
    if (address != "127.0.0.1" && address != "localhost" && address != "::1")
        hosts.push_back((address.find(':') != std::string::npos ? "[" + address + "]" : address) + ":" + p);
    return hosts;
}

} // namespace preview
