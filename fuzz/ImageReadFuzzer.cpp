// rodaveda-render's reading of image files: what OpenImageIO hands back (channel counts, channel
// types, sizes, data windows, a named alpha channel) turned into the layer. Each input describes
// an image that OpenImageIO writes as TIFF or OpenEXR with pixels from the input, and the
// renderer reads it back at a chosen depth. Beyond the sanitizers' findings, an accepted file
// gives a layer of the file's size in the depth asked for, and 16-bit channels stay within the
// host's 0..32768.
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <OpenImageIO/imageio.h>

#include "renderer/ImageIO.h"

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "image read fuzzer: %s\n", what);
    std::abort();
}

std::string TempPath(const char* extension) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/rodaveda-fuzz-image-" + std::to_string(getpid()) + extension;
}

} // namespace

// Files written uncompressed and everything on one thread: compression setup and thread pools
// cost far more than the reading under test.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    OIIO::attribute("threads", 1);
    OIIO::attribute("exr_threads", -1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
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

    const std::string path = TempPath(exr ? ".exr" : ".tif");
    {
        auto out = OIIO::ImageOutput::create(path);
        if (!out || !out->open(path, imageSpec)) return 0; // a layout the format cannot store
        const bool written = out->write_image(type, pixels.data());
        if (!out->close() || !written) return 0;
    }

    embedded_host::World layer;
    int fileBits = 0;
    std::string error;
    const bool ok = renderer::ReadLayerImage(path, bits, layer, fileBits, error);
    unlink(path.c_str());
    if (!ok) {
        if (error.empty()) Fail("refused without a message");
        return 0;
    }
    if (fileBits != 8 && fileBits != 16 && fileBits != 32) Fail("file depth not 8, 16 or 32");
    const int layerBits = bits ? bits : fileBits;
    if (layer.format != renderer::FormatForBits(layerBits)) Fail("layer not in the depth asked for");
    if (layer.def.width != imageSpec.width || layer.def.height != imageSpec.height) Fail("layer not of the file's size");
    if (layer.format == PF_PixelFormat_ARGB64)
        for (int32_t y = 0; y < layer.def.height; ++y)
            for (int32_t x = 0; x < layer.def.width; ++x) {
                const PF_Pixel16& p = embedded_host::PixelAt<PF_Pixel16>(layer, x, y);
                if (p.alpha > 32768 || p.red > 32768 || p.green > 32768 || p.blue > 32768)
                    Fail("16-bit channel beyond 32768");
            }
    return 0;
}
