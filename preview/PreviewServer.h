// The socket side of rodaveda-preview: cpp-httplib's server handing every request to the one
// request handler (PreviewApi.h). Shared by the program and the tests.
#pragma once

#include <httplib.h>

#include "preview/PreviewApi.h"

namespace preview {

// Routes every address and method of `server` to HandleRequest over `table`, with the body
// limit of the table's settings.
void ServeApi(httplib::Server& server, SessionTable& table);

// The names under which a server listening on `address`:`port` is reached, for the Host and
// Origin checks.
std::vector<std::string> OwnHosts(const std::string& address, int port);

} // namespace preview
