// Writes the property list resource for the resource compiler. Runs on the build machine,
// also in the cross-build, so it uses nothing but the standard library.
#include <cstdio>

#include "host/module/Pipl.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
        return 2;
    }
    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    const size_t written = std::fwrite(rodaveda::kPipl.data(), 1, rodaveda::kPipl.size(), out);
    const bool closed = std::fclose(out) == 0;
    if (written != rodaveda::kPipl.size() || !closed) {
        std::perror(argv[1]);
        std::remove(argv[1]);
        return 1;
    }
    return 0;
}
