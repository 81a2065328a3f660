#include "renderer/ImageIO.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <vector>

#include <OpenImageIO/imageio.h>

namespace renderer {
namespace {

namespace fs = std::filesystem;
using embedded_host::PixelAt;
using embedded_host::World;

// ---- channel conversions between a file's depth and the host's ---------------------------

// Float to integer channel: NaN and negatives to 0, 1 and above to full, else round half up.
template <class Int>
Int FromUnit(float x, double full) {
    if (!(x > 0.0f)) return 0;
    if (x >= 1.0f) return static_cast<Int>(full);
    return static_cast<Int>(static_cast<double>(x) * full + 0.5);
}

A_u_char ToHost8(uint8_t v) { return v; }
A_u_char ToHost8(uint16_t v) { return static_cast<A_u_char>((uint32_t{v} * 255 + 32767) / 65535); }
A_u_char ToHost8(float v) { return FromUnit<A_u_char>(v, 255.0); }

A_u_short ToHost16(uint8_t v) { return static_cast<A_u_short>((uint32_t{v} * 32768 + 127) / 255); }
A_u_short ToHost16(uint16_t v) { return FileToHost16(v); }
A_u_short ToHost16(float v) { return FromUnit<A_u_short>(v, 32768.0); }

PF_FpShort ToHostFloat(uint8_t v) { return static_cast<float>(v) / 255.0f; }
PF_FpShort ToHostFloat(uint16_t v) { return static_cast<float>(v) / 65535.0f; }
PF_FpShort ToHostFloat(float v) { return v; }

template <class T>
constexpr T kOpaque = T(1);
template <>
constexpr uint8_t kOpaque<uint8_t> = 255;
template <>
constexpr uint16_t kOpaque<uint16_t> = 65535;

OIIO::TypeDesc FileType(int bits) {
    switch (bits) {
    case 8:
        return OIIO::TypeDesc::UINT8;
    case 16:
        return OIIO::TypeDesc::UINT16;
    default:
        return OIIO::TypeDesc::FLOAT;
    }
}

int BitsOfFileType(OIIO::TypeDesc type) {
    switch (type.basetype) {
    case OIIO::TypeDesc::UINT8:
    case OIIO::TypeDesc::INT8:
        return 8;
    case OIIO::TypeDesc::UINT16:
    case OIIO::TypeDesc::INT16:
        return 16;
    default:
        return 32;
    }
}

// Which file channels feed red, green, blue and alpha; alpha -1 is opaque.
struct ChannelMap {
    int red = 0, green = 0, blue = 0, alpha = -1;
};

ChannelMap MapChannels(const OIIO::ImageSpec& imageSpec) {
    ChannelMap m;
    const int n = imageSpec.nchannels;
    m.alpha = imageSpec.alpha_channel;
    if (m.alpha < 0 && (n == 2 || n >= 4)) m.alpha = n == 2 ? 1 : 3;
    if (n >= 3) m.green = 1, m.blue = 2;
    return m;
}

template <class FileT>
void FillLayer(const std::vector<FileT>& data, int channels, const ChannelMap& map, World& layer) {
    const int32_t width = layer.def.width;
    const int32_t height = layer.def.height;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const FileT* p = data.data() + (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) *
                                               static_cast<size_t>(channels);
            const FileT r = p[map.red], g = p[map.green], b = p[map.blue];
            const FileT a = map.alpha >= 0 ? p[map.alpha] : kOpaque<FileT>;
            switch (layer.format) {
            case PF_PixelFormat_ARGB32:
                PixelAt<PF_Pixel8>(layer, x, y) = {ToHost8(a), ToHost8(r), ToHost8(g), ToHost8(b)};
                break;
            case PF_PixelFormat_ARGB64:
                PixelAt<PF_Pixel16>(layer, x, y) = {ToHost16(a), ToHost16(r), ToHost16(g), ToHost16(b)};
                break;
            default:
                PixelAt<PF_PixelFloat>(layer, x, y) = {ToHostFloat(a), ToHostFloat(r), ToHostFloat(g), ToHostFloat(b)};
                break;
            }
        }
    }
}

// The image's pixels in the file's channel order and depth; `channels` is 3 or 4.
template <class Pixel, class FileT, class Convert>
std::vector<FileT> FilePixels(const World& image, int channels, Convert convert) {
    const int32_t width = image.def.width;
    const int32_t height = image.def.height;
    std::vector<FileT> data(static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(channels));
    FileT* out = data.data();
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const Pixel& px = PixelAt<Pixel>(image, x, y);
            *out++ = convert(px.red);
            *out++ = convert(px.green);
            *out++ = convert(px.blue);
            if (channels == 4) *out++ = convert(px.alpha);
        }
    }
    return data;
}

struct OutputKind {
    const char* extensions[2];
    const char* name;
    bool bits8, bits16, bits32, alpha;
};
constexpr OutputKind kOutputKinds[] = {
    {{".png", nullptr}, "PNG", true, true, false, true},
    {{".tif", ".tiff"}, "TIFF", true, true, true, true},
    {{".exr", nullptr}, "OpenEXR", false, false, true, true},
    {{".jpg", ".jpeg"}, "JPEG", true, false, false, false},
};

const OutputKind* FindOutputKind(const std::string& path) {
    std::string ext = fs::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const OutputKind& k : kOutputKinds)
        for (const char* e : k.extensions)
            if (e && ext == e) return &k;
    return nullptr;
}

// ---- the file being written, for the interrupt handler -----------------------------------

char gTempPath[4096];
std::atomic<bool> gTempActive{false};

void RemoveTempAndDie(int sig) {
    if (gTempActive.load()) unlink(gTempPath);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

struct TempFileGuard {
    std::string path;
    bool keep = false;
    explicit TempFileGuard(std::string p) : path(std::move(p)) {
        if (path.size() < sizeof gTempPath) {
            std::memcpy(gTempPath, path.c_str(), path.size() + 1);
            gTempActive.store(true);
        }
    }
    ~TempFileGuard() {
        gTempActive.store(false);
        if (!keep) {
            std::error_code ec;
            fs::remove(path, ec);
        }
    }
};

} // namespace

PF_PixelFormat FormatForBits(int bits) {
    return bits == 16 ? PF_PixelFormat_ARGB64 : bits == 32 ? PF_PixelFormat_ARGB128 : PF_PixelFormat_ARGB32;
}

uint16_t HostToFile16(uint16_t host) {
    const uint64_t h = std::min<uint16_t>(host, 32768);
    return static_cast<uint16_t>((h * 131070 + 32768) / 65536); // floor(h * 65535 / 32768 + 1/2)
}

uint16_t FileToHost16(uint16_t file) {
    return static_cast<uint16_t>((uint64_t{file} * 65536 + 65535) / 131070); // floor(f * 32768 / 65535 + 1/2)
}

bool ReadLayerImage(const std::string& path, int bits, World& layer, int& fileBits, std::string& error) {
    OIIO::ImageSpec config;
    config.attribute("oiio:UnassociatedAlpha", 1); // straight values stay straight
    // Opened with the description filled in as the file is opened, under the straight-alpha setting.
    OIIO::ImageSpec imageSpec;
    auto in = OIIO::ImageInput::create(path);
    if (!in || !in->open(path, imageSpec, config)) {
        error = "cannot read \"" + path + "\": " + (in ? in->geterror() : OIIO::geterror());
        return false;
    }
    if (imageSpec.width < 1 || imageSpec.height < 1 || imageSpec.width > 30000 || imageSpec.height > 30000 ||
        imageSpec.depth > 1 || imageSpec.nchannels < 1) {
        error = "\"" + path + "\" is not a picture of 1 to 30000 pixels each way";
        return false;
    }
    fileBits = BitsOfFileType(imageSpec.format);
    if (bits == 0) bits = fileBits;
    const int channels = imageSpec.nchannels;
    const size_t count = static_cast<size_t>(imageSpec.width) * static_cast<size_t>(imageSpec.height) *
                         static_cast<size_t>(channels);
    embedded_host::MakeWorld(layer, imageSpec.width, imageSpec.height, FormatForBits(bits));
    const ChannelMap map = MapChannels(imageSpec);
    bool ok = false;
    switch (fileBits) {
    case 8: {
        std::vector<uint8_t> data(count);
        ok = in->read_image(0, 0, 0, channels, FileType(8), data.data());
        if (ok) FillLayer(data, channels, map, layer);
        break;
    }
    case 16: {
        std::vector<uint16_t> data(count);
        ok = in->read_image(0, 0, 0, channels, FileType(16), data.data());
        if (ok) FillLayer(data, channels, map, layer);
        break;
    }
    default: {
        std::vector<float> data(count);
        ok = in->read_image(0, 0, 0, channels, FileType(32), data.data());
        if (ok) FillLayer(data, channels, map, layer);
        break;
    }
    }
    if (!ok) {
        error = "cannot read the pixels of \"" + path + "\": " + in->geterror();
        return false;
    }
    return true;
}

void MakeSolidLayer(World& layer, int32_t width, int32_t height, int bits) {
    embedded_host::MakeWorld(layer, width, height, FormatForBits(bits));
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            switch (layer.format) {
            case PF_PixelFormat_ARGB32:
                PixelAt<PF_Pixel8>(layer, x, y) = {255, 0, 0, 0};
                break;
            case PF_PixelFormat_ARGB64:
                PixelAt<PF_Pixel16>(layer, x, y) = {32768, 0, 0, 0};
                break;
            default:
                PixelAt<PF_PixelFloat>(layer, x, y) = {1.0f, 0.0f, 0.0f, 0.0f};
                break;
            }
        }
    }
}

bool CheckOutputFormat(const std::string& path, int bits, std::string& error) {
    const OutputKind* kind = FindOutputKind(path);
    if (!kind) {
        error = "output \"" + path + "\": unknown file type; use .png, .tif/.tiff, .exr or .jpg/.jpeg";
        return false;
    }
    const bool holds = bits == 8 ? kind->bits8 : bits == 16 ? kind->bits16 : kind->bits32;
    if (!holds) {
        std::string depths;
        for (auto [b, ok] : {std::pair{8, kind->bits8}, {16, kind->bits16}, {32, kind->bits32}})
            if (ok) depths += (depths.empty() ? "" : " or ") + std::to_string(b);
        error = "output \"" + path + "\": " + kind->name + " cannot hold " + std::to_string(bits) +
                " bits per channel (it takes " + depths + "); choose --bits " + depths + " or another file type";
        return false;
    }
    return true;
}

bool WriteImageFile(const std::string& path, const World& image, std::string& error) {
    const OutputKind* kind = FindOutputKind(path);
    const int bits = image.format == PF_PixelFormat_ARGB64 ? 16 : image.format == PF_PixelFormat_ARGB128 ? 32 : 8;
    if (!kind || !CheckOutputFormat(path, bits, error)) {
        if (!kind) error = "output \"" + path + "\": unknown file type";
        return false;
    }
    const fs::path target(path);
    // Hidden, beside the target (so the rename stays within one file system), unique per process.
    std::string tempName = ".";
    tempName += target.filename().string();
    tempName += ".part-";
    tempName += std::to_string(getpid());
    const fs::path temp = target.parent_path() / tempName;
    auto out = OIIO::ImageOutput::create(path);
    if (!out) {
        error = "cannot write \"" + path + "\": " + OIIO::geterror();
        return false;
    }
    const int channels = kind->alpha ? 4 : 3;
    OIIO::ImageSpec imageSpec(image.def.width, image.def.height, channels, FileType(bits));
    imageSpec.attribute("oiio:UnassociatedAlpha", 1); // written as they are, never unpremultiplied
    if (!kind->alpha) { // JPEG: full chroma resolution keeps colour gradients clean
        imageSpec.attribute("CompressionQuality", 95);
        imageSpec.attribute("jpeg:subsampling", "4:4:4");
    }

    TempFileGuard guard(temp.string());
    bool ok = out->open(temp.string(), imageSpec);
    if (ok) {
        switch (bits) {
        case 8:
            ok = out->write_image(FileType(8), FilePixels<PF_Pixel8, uint8_t>(image, channels, [](A_u_char v) { return v; }).data());
            break;
        case 16:
            ok = out->write_image(FileType(16), FilePixels<PF_Pixel16, uint16_t>(image, channels, HostToFile16).data());
            break;
        default:
            ok = out->write_image(FileType(32), FilePixels<PF_PixelFloat, float>(image, channels, [](PF_FpShort v) { return v; }).data());
            break;
        }
        ok = out->close() && ok;
    }
    if (!ok) {
        error = "cannot write \"" + path + "\": " + out->geterror();
        return false;
    }
    std::error_code ec;
    fs::rename(temp, target, ec);
    if (ec) {
        error = "cannot write \"" + path + "\": " + ec.message();
        return false;
    }
    guard.keep = true;
    return true;
}

void InstallInterruptCleanup() {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) std::signal(sig, RemoveTempAndDie);
}

} // namespace renderer
