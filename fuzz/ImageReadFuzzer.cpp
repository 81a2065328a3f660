// rodaveda-render's reading of image files: what OpenImageIO hands back (channel counts, channel
// types, sizes, data windows, a named alpha channel) turned into the layer. An input either
// describes an image that OpenImageIO writes as TIFF or OpenEXR with pixels from the input, or
// is itself the bytes of a PNG, JPEG, TIFF or OpenEXR file (malformed, behind the format's
// signature or not); the renderer reads it back at a chosen depth. Beyond the sanitizers'
// findings, a refused file says why, an accepted one gives a layer of the file's size in the
// depth asked for, and 16-bit channels stay within the host's 0..32768. The temporary file goes
// after every input, before a finding aborts, and a crashed run's files go at the next start.
#include <fuzzer/FuzzedDataProvider.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <OpenImageIO/imageio.h>

#include "renderer/ImageIO.h"

namespace {

std::string gPath; // the file of the input being read, removed before any abort

[[noreturn]] void Fail(const char* what) {
    if (!gPath.empty()) unlink(gPath.c_str());
    std::fprintf(stderr, "image read fuzzer: %s\n", what);
    std::abort();
}

const char kPrefix[] = "rodaveda-fuzz-image-";

std::string TempDir() {
    const char* dir = std::getenv("TMPDIR");
    return dir && *dir ? dir : "/tmp";
}

std::string TempPath(const char* extension) {
    return TempDir() + "/" + kPrefix + std::to_string(getpid()) + extension;
}

// Files of runs that crashed (their process is gone) are removed.
void RemoveCrashedRunsFiles() {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(TempDir(), ec)) {
        const std::string name = e.path().filename().string();
        if (name.rfind(kPrefix, 0) != 0) continue;
        const long pid = std::strtol(name.c_str() + sizeof kPrefix - 1, nullptr, 10);
        if (pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) std::filesystem::remove(e.path(), ec);
    }
}

// Reads the file as the renderer does and checks what it promises. The layer is the file's
// display window as the file declares it (its pixels placed there by their data window).
void ReadAndCheck(const std::string& path, int bits) {
    int width = 0, height = 0; // 0: the file declares no size its reader will say
    {
        // Within the fuzzer's memory: a well-formed header may declare up to the renderer's own
        // 2048 MB limit, more than a fuzzing process is given.
        auto probe = OIIO::ImageInput::open(path);
        if (!probe) {
            OIIO::geterror();
        } else {
            const OIIO::ImageSpec layout = probe->spec_dimensions(0);
            if (layout.image_bytes() > (size_t{64} << 20) || layout.nchannels > 64) return;
            if (int64_t{layout.full_width} * layout.full_height > (int64_t{16} << 20)) return;
            width = layout.full_width;
            height = layout.full_height;
        }
    }
    embedded_host::World layer;
    int fileBits = 0;
    std::string error;
    const bool ok = renderer::ReadLayerImage(path, bits, layer, fileBits, error);
    if (!ok) {
        if (error.empty()) Fail("refused without a message");
        return;
    }
    if (fileBits != 8 && fileBits != 16 && fileBits != 32) Fail("file depth not 8, 16 or 32");
    const int layerBits = bits ? bits : fileBits;
    if (layer.format != renderer::FormatForBits(layerBits)) Fail("layer not in the depth asked for");
    if (layer.def.width < 1 || layer.def.height < 1) Fail("an accepted file without pixels");
    if (width != 0 && (layer.def.width != width || layer.def.height != height)) Fail("layer not of the file's size");
    if (layer.format == PF_PixelFormat_ARGB64)
        for (int32_t y = 0; y < layer.def.height; ++y)
            for (int32_t x = 0; x < layer.def.width; ++x) {
                const PF_Pixel16& p = embedded_host::PixelAt<PF_Pixel16>(layer, x, y);
                if (p.alpha > 32768 || p.red > 32768 || p.green > 32768 || p.blue > 32768)
                    Fail("16-bit channel beyond 32768");
            }
}

// The input's bytes as a file of one of the four types the renderer reads, behind the type's
// signature when the input asks, so that its decoder rather than the type sniffing meets them.
void ReadMalformed(FuzzedDataProvider& in, int kind) {
    struct Format {
        const char* extension;
        std::string signature;
    };
    const Format formats[] = {{".png", std::string("\x89PNG\r\n\x1a\n", 8)},
                              {".jpg", std::string("\xff\xd8\xff", 3)},
                              {".tif", std::string("II*\0", 4)},
                              {".exr", std::string("\x76\x2f\x31\x01", 4)}};
    const Format& format = formats[kind];
    const bool signed_ = in.ConsumeBool();
    const int bits = in.PickValueInArray({0, 8, 16, 32});
    const std::vector<uint8_t> bytes = in.ConsumeRemainingBytes<uint8_t>();
    gPath = TempPath(format.extension);
    {
        std::FILE* f = std::fopen(gPath.c_str(), "wb");
        if (!f) return;
        if (signed_) std::fwrite(format.signature.data(), 1, format.signature.size(), f);
        if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    ReadAndCheck(gPath, bits);
    unlink(gPath.c_str());
    gPath.clear();
}

} // namespace

// Files written uncompressed and everything on one thread: compression setup and thread pools
// cost far more than the reading under test.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    OIIO::attribute("threads", 1);
    OIIO::attribute("exr_threads", -1);
    RemoveCrashedRunsFiles();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const int kind = in.ConsumeIntegralInRange(0, 4);
    if (kind < 4) {
        ReadMalformed(in, kind);
        return 0;
    }
    const bool exr = in.ConsumeBool();
    const OIIO::TypeDesc types[] = {OIIO::TypeDesc::UINT8, OIIO::TypeDesc::INT8,  OIIO::TypeDesc::UINT16,
                                    OIIO::TypeDesc::INT16, OIIO::TypeDesc::UINT32, OIIO::TypeDesc::INT32,
                                    OIIO::TypeDesc::HALF,  OIIO::TypeDesc::FLOAT, OIIO::TypeDesc::DOUBLE};
    const OIIO::TypeDesc exrTypes[] = {OIIO::TypeDesc::HALF, OIIO::TypeDesc::FLOAT, OIIO::TypeDesc::UINT32};
    const OIIO::TypeDesc type = exr ? in.PickValueInArray(exrTypes) : in.PickValueInArray(types);
    const int channels = in.ConsumeIntegralInRange(1, 6);
    OIIO::ImageSpec imageSpec(in.ConsumeIntegralInRange(1, 24), in.ConsumeIntegralInRange(1, 24), channels, type);
    imageSpec.x = in.ConsumeIntegralInRange(-40, 40);
    imageSpec.y = in.ConsumeIntegralInRange(-40, 40);
    imageSpec.full_width = in.ConsumeIntegralInRange(1, 48);
    imageSpec.full_height = in.ConsumeIntegralInRange(1, 48);
    imageSpec.alpha_channel = in.ConsumeIntegralInRange(-1, channels - 1);
    if (in.ConsumeBool()) imageSpec.attribute("oiio:UnassociatedAlpha", 1);
    imageSpec.attribute("compression", "none");
    const int bits = in.PickValueInArray({0, 8, 16, 32});

    std::vector<uint8_t> pixels(imageSpec.image_bytes());
    const std::vector<uint8_t> bytes = in.ConsumeRemainingBytes<uint8_t>();
    for (size_t i = 0; i < pixels.size() && !bytes.empty(); ++i) pixels[i] = bytes[i % bytes.size()];

    gPath = TempPath(exr ? ".exr" : ".tif");
    {
        auto out = OIIO::ImageOutput::create(gPath);
        bool written = out && out->open(gPath, imageSpec); // false: a layout the format cannot store
        written = written && out->write_image(type, pixels.data());
        written = out && out->close() && written;
        if (!written) {
            unlink(gPath.c_str());
            gPath.clear();
            return 0;
        }
    }
    ReadAndCheck(gPath, bits);
    unlink(gPath.c_str());
    gPath.clear();
    return 0;
}
