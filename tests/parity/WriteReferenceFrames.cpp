// Writes every parity frame rendered by the native module, the user's session played on it and
// the overlays it draws into a folder, for the Windows module's tests to compare with.
//
//   rodaveda_parity_reference MODULE FOLDER
#include <cstdio>
#include <filesystem>
#include <string>

#include "embedded_host/EffectModule.h"
#include "tests/parity/OverlayParity.h"
#include "tests/parity/ParityFrames.h"
#include "tests/parity/ParitySession.h"

// Returns 2 for wrong usage and 1 when the module cannot be loaded or any output fails. A failed
// case is reported and counted but does not stop the rest, so one run lists all the problems.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s MODULE FOLDER\n", argv[0]);
        return 2;
    }
    std::string error;
    embedded_host::EffectModule module = embedded_host::LoadEffectModule(argv[1], error);
    // A null entry point is the sign of a failed load; the reason is then in `error`.
    if (!module.effectMain) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::error_code ec;
    // The error_code overload does not throw, and an existing folder is no error. `ec` is not
    // examined, so a folder that could not be created shows up as write failures below.
    std::filesystem::create_directories(argv[2], ec);
    int failures = 0;
    for (const parity::ParityCase& c : parity::ParityCases()) {
        embedded_host::World frame;
        const std::string path = std::string(argv[2]) + "/" + c.name + ".raw";
        // The file is written only after a successful render, so a failed case produces no new
        // reference.
        if (const PF_Err err = parity::RenderParityCase(module, c, frame)) {
            std::fprintf(stderr, "%s: render failed with %d\n", c.name.c_str(), static_cast<int>(err));
            ++failures;
        } else if (!parity::WriteFrame(path, frame)) {
            std::fprintf(stderr, "%s: cannot write %s\n", c.name.c_str(), path.c_str());
            ++failures;
        }
    }
    const std::string session = parity::PlayParitySession(module);
    const std::string sessionPath = std::string(argv[2]) + "/session.txt";
    // An empty text is how the session reports a failed step, so it must not be written as a
    // reference.
    if (session.empty()) {
        std::fprintf(stderr, "session: a step failed\n");
        ++failures;
    } else if (!parity::WriteText(sessionPath, session)) {
        std::fprintf(stderr, "session: cannot write %s\n", sessionPath.c_str());
        ++failures;
    }
    for (const parity::OverlayParityCase& c : parity::OverlayParityCases()) {
        std::vector<embedded_host::DisplayCall> calls;
        const std::string path = std::string(argv[2]) + "/" + c.name + ".txt";
        if (const PF_Err err = parity::DrawOverlayParityCase(module, c, calls)) {
            std::fprintf(stderr, "%s: draw event failed with %d\n", c.name.c_str(), static_cast<int>(err));
            ++failures;
        } else if (!parity::WriteDisplayList(path, calls)) {
            std::fprintf(stderr, "%s: cannot write %s\n", c.name.c_str(), path.c_str());
            ++failures;
        }
    }
    // Unloading comes last because every step above calls into the module's code.
    embedded_host::UnloadEffectModule(module);
    return failures ? 1 : 0;
}
