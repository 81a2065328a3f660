// rodaveda-preview: a local web server whose page shows the effect's controls, the rendered frame
// and its guides, played by the embedded host. It writes no file; downloads are served.
#include <cstdio>
#include <string>

#include <CLI/CLI.hpp>

#include "preview/PreviewServer.h"
#include "renderer/ImageIO.h"
#include "renderer/Options.h"

// Turns the options into the settings that each page's session is opened from, chiefly one layer,
// either read from an image or made as a solid. It then registers the API, binds the port and
// serves until the server stops. The binding is separate from the listening so that the final port
// is known before the first request is answered. It returns 2 for an unusable image or size and 1
// when the address cannot be bound; option errors exit with CLI11's own code.
int main(int argc, char** argv) {
    CLI::App app{"Shows Lumora Rodaveda in a browser: its controls, the frame and the guides, played by the\n"
                 "embedded host. Open the address it prints.",
                 "rodaveda-preview"};
    std::string address = "127.0.0.1";
    int port = 8640;
    std::string input;
    std::string size = "1920x1080";
    int bits = 8;
    size_t sessions = 8;
    int idleMinutes = 10;
    app.add_option("--address", address, "Listen on this address; anything but 127.0.0.1 or localhost lets other machines in")
        ->capture_default_str();
    app.add_option("--port", port, "The port (0: any free one)")->check(CLI::Range(0, 65535))->capture_default_str();
    app.add_option("--input", input, "The layer: a plate image file (default: an opaque black solid)")
        ->type_name("IMAGE")
        ->check(CLI::ExistingFile);
    app.add_option("--size", size, "Size of the black solid layer when no --input")->type_name("WxH")->capture_default_str();
    app.add_option("--bits", bits, "Bits per channel of the session: 8, 16 or 32")
        ->check(CLI::IsMember({8, 16, 32}))
        ->capture_default_str();
    app.add_option("--sessions", sessions, "Pages open at once, at most")->check(CLI::Range(1, 64))->capture_default_str();
    // Idle sessions are swept when another page opens one: at 10 minutes, a page left for 15 still
    // works if nobody else has opened a page.
    app.add_option("--idle-minutes", idleMinutes, "A page's session ends after this long without a request")
        ->check(CLI::Range(1, 24 * 60))
        ->capture_default_str();
    CLI11_PARSE(app, argc, argv);

    preview::SessionTable table;
    table.settings.bits = bits;
    table.settings.maxSessions = sessions;
    table.settings.idleTimeout = std::chrono::minutes(idleMinutes);
    std::string error;
    if (!input.empty()) {
        int fileBits = 0;
        if (!renderer::ReadLayerImage(input, bits, table.settings.layer, fileBits, error)) {
            std::fprintf(stderr, "rodaveda-preview: %s\n", error.c_str());
            return 2;
        }
        // Kept so that the command shown to the user names this file with --input instead of
        // giving a --size.
        table.settings.plate = input;
    } else {
        renderer::Extent extent;
        if (!renderer::ParseExtent(size, 30000, extent)) {
            std::fprintf(stderr, "rodaveda-preview: --size \"%s\": expected WxH, each from 1 to 30000\n", size.c_str());
            return 2;
        }
        renderer::MakeSolidLayer(table.settings.layer, extent.width, extent.height, bits);
    }

    httplib::Server server;
    preview::ServeApi(server, table);
    const bool local = address == "127.0.0.1" || address == "localhost" || address == "::1";
    if (!local)
        std::fprintf(stderr, "rodaveda-preview: warning: listening on %s lets other machines drive this preview\n",
                     address.c_str());
    // A failed bind overwrites port with -1, so the error message needs the requested number from
    // here.
    const int asked = port;
    if (port == 0) {
        port = server.bind_to_any_port(address);
    } else if (!server.bind_to_port(address, port)) {
        port = -1;
    }
    if (port < 0) {
        std::fprintf(stderr, "rodaveda-preview: cannot listen on %s port %d\n", address.c_str(), asked);
        return 1;
    }
    // Must follow the bind, since --port 0 has no real number until then, and precede listening: a
    // request whose Host is not in this list gets a 403.
    table.settings.allowedHosts = preview::OwnHosts(address, port);
    std::printf("rodaveda-preview: open http://%s:%s/\n", local ? "127.0.0.1" : address.c_str(), std::to_string(port).c_str());
    // The next call blocks, and a piped stdout is buffered, so the address could otherwise stay
    // unseen.
    std::fflush(stdout);
    server.listen_after_bind();
    return 0;
}
