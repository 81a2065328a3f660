#include "renderer/ImageIO.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <filesystem>
#include <string_view>
#include <vector>

#include <OpenImageIO/filesystem.h>
#include <OpenImageIO/imageio.h>
#include <zlib.h>

#include "renderer/EstimateFingerprint.h"
#include "renderer/FrameFiles.h"
#include "renderer/Project.h"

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

// Where a file's stored pixels lie in its picture: the data window's size and its corner in
// layer pixels (the display window's corner is the layer's 0,0).
struct DataWindow {
    int64_t x = 0, y = 0, width = 0, height = 0; // a file's corners span all of int32 each
};

// The stored pixels converted into the layer; the layer's pixels outside the data window are left
// as they are (MakeWorld clears them: transparent), stored pixels outside the layer are dropped.
template <class FileT>
void FillLayer(const std::vector<FileT>& data, const DataWindow& window, int channels, const ChannelMap& map, World& layer) {
    const int64_t firstY = std::max<int64_t>(0, window.y);
    const int64_t endY = std::min<int64_t>(layer.def.height, window.y + window.height);
    const int64_t firstX = std::max<int64_t>(0, window.x);
    const int64_t endX = std::min<int64_t>(layer.def.width, window.x + window.width);
    for (int64_t ly = firstY; ly < endY; ++ly) {
        for (int64_t lx = firstX; lx < endX; ++lx) {
            const int32_t x = static_cast<int32_t>(lx), y = static_cast<int32_t>(ly);
            const size_t at = static_cast<size_t>(ly - window.y) * static_cast<size_t>(window.width) +
                              static_cast<size_t>(lx - window.x);
            const FileT* p = data.data() + at * static_cast<size_t>(channels);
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

// What each type's metadata holds: a JPEG comment is one marker segment of at most 65533
// bytes (libjpeg ends the process beyond it), and TIFF readers cut a description at 65536
// characters; both with room for the rest of the header. PNG and OpenEXR hold any project.
constexpr size_t kSmallMetadata = 60000;
constexpr size_t kAnyMetadata = 0;

struct OutputKind {
    const char* extensions[2];
    const char* name;
    bool bits8, bits16, bits32, alpha;
    size_t descriptionLimit; // bytes; kAnyMetadata: no limit of the type's own
};
constexpr OutputKind kOutputKinds[] = {
    {{".png", nullptr}, "PNG", true, true, false, true, kAnyMetadata},
    {{".tif", ".tiff"}, "TIFF", true, true, true, true, kSmallMetadata},
    {{".exr", nullptr}, "OpenEXR", false, false, true, true, kAnyMetadata},
    {{".jpg", ".jpeg"}, "JPEG", true, false, false, false, kSmallMetadata},
};

const OutputKind* FindOutputKind(const std::string& path) {
    if (path == kStandardOutput) return &kOutputKinds[0]; // PNG: it streams
    std::string ext = fs::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const OutputKind& k : kOutputKinds)
        for (const char* e : k.extensions)
            if (e && ext == e) return &k;
    return nullptr;
}

// OpenImageIO writes into this instead of a file: a growing buffer that also reads back and
// seeks, as TIFF and OpenEXR writers do.
class MemoryFile final : public OIIO::Filesystem::IOProxy {
public:
    explicit MemoryFile(std::vector<unsigned char>& bytes) : IOProxy("", Write), bytes_(bytes) {}
    const char* proxytype() const override { return "memory"; }
    size_t read(void* buf, size_t size) override {
        const size_t n = pread(buf, size, m_pos);
        m_pos += static_cast<int64_t>(n);
        return n;
    }
    size_t write(const void* buf, size_t size) override {
        const size_t n = pwrite(buf, size, m_pos);
        m_pos += static_cast<int64_t>(n);
        return n;
    }
    size_t pread(void* buf, size_t size, int64_t offset) override {
        if (offset < 0 || static_cast<size_t>(offset) >= bytes_.size()) return 0;
        const size_t n = std::min(size, bytes_.size() - static_cast<size_t>(offset));
        std::memcpy(buf, bytes_.data() + offset, n);
        return n;
    }
    size_t pwrite(const void* buf, size_t size, int64_t offset) override {
        if (offset < 0) return 0;
        const size_t end = static_cast<size_t>(offset) + size;
        if (bytes_.size() < end) bytes_.resize(end);
        if (size > 0) std::memcpy(bytes_.data() + offset, buf, size);
        return size;
    }
    size_t size() const override { return bytes_.size(); }

private:
    std::vector<unsigned char>& bytes_;
};

// OpenEXR stores colour premultiplied by alpha; RGBA floats made so.
void Premultiply(std::vector<float>& rgba) {
    for (size_t i = 0; i + 4 <= rgba.size(); i += 4)
        for (size_t c = 0; c < 3; ++c) rgba[i + c] *= rgba[i + 3];
}

// Compressions each type offers, by OpenImageIO's names; the first is the default.
struct CompressionChoices {
    const char* kind;
    std::vector<const char*> names;
};
const std::vector<CompressionChoices>& Compressions() {
    static const std::vector<CompressionChoices> table = {
        {"PNG", {"zip"}},
        {"TIFF", {"zip", "none", "lzw", "packbits"}},
        {"OpenEXR", {"zip", "none", "rle", "zips", "piz", "pxr24", "b44", "b44a", "dwaa", "dwab"}},
        {"JPEG", {}},
    };
    return table;
}
const CompressionChoices& CompressionsOf(const OutputKind& kind) {
    for (const CompressionChoices& c : Compressions())
        if (std::string_view(c.kind) == kind.name) return c;
    return Compressions().back();
}

// ---- the project as metadata ----

// A project's compact text up to this size is stored as it is (and reads as plain JSON).
constexpr size_t kPlainDescription = 16 * 1024;

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string Base64(const std::vector<unsigned char>& bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t n = std::min<size_t>(3, bytes.size() - i);
        uint32_t v = uint32_t{bytes[i]} << 16;
        if (n > 1) v |= uint32_t{bytes[i + 1]} << 8;
        if (n > 2) v |= bytes[i + 2];
        for (size_t k = 0; k < 4; ++k) out.push_back(k <= n ? kBase64[(v >> (18 - 6 * k)) & 63] : '=');
    }
    return out;
}

bool FromBase64(std::string_view text, std::vector<unsigned char>& bytes) {
    if (text.size() % 4 != 0) return false;
    bytes.clear();
    bytes.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        uint32_t v = 0;
        int pad = 0;
        for (size_t k = 0; k < 4; ++k) {
            const char c = text[i + k];
            const char* at = c == '\0' ? nullptr : std::strchr(kBase64, c);
            if (c == '=' && i + 4 == text.size() && k >= 2) {
                ++pad;
                v <<= 6;
                continue;
            }
            if (!at || pad > 0) return false;
            v = v << 6 | static_cast<uint32_t>(at - kBase64);
        }
        bytes.push_back(static_cast<unsigned char>(v >> 16));
        if (pad < 2) bytes.push_back(static_cast<unsigned char>(v >> 8));
        if (pad < 1) bytes.push_back(static_cast<unsigned char>(v));
    }
    return true;
}

// A packed project back as its text, refused when it is not whole or would grow past the
// largest project read.
bool UnpackDescription(const std::string& path, std::string& description, std::string& error) {
    const std::string_view mark = kPackedProjectMark;
    if (description.compare(0, mark.size(), mark) != 0) return true;
    std::vector<unsigned char> packed;
    std::string text(kMaxProjectBytes, '\0');
    uLongf size = static_cast<uLongf>(text.size());
    if (!FromBase64(std::string_view(description).substr(mark.size()), packed) ||
        uncompress(reinterpret_cast<Bytef*>(text.data()), &size, packed.data(), static_cast<uLong>(packed.size())) != Z_OK) {
        error = "cannot read the project of \"" + path + "\": its compressed metadata is damaged or larger than a project can be (16 MB)";
        return false;
    }
    text.resize(size);
    description = std::move(text);
    return true;
}

} // namespace

bool PackDescription(const std::string& path, const std::string& project, std::string& description, std::string& error) {
    description = project;
    if (project.size() > kPlainDescription) {
        std::vector<unsigned char> packed(compressBound(static_cast<uLong>(project.size())));
        uLongf size = static_cast<uLongf>(packed.size());
        if (compress2(packed.data(), &size, reinterpret_cast<const Bytef*>(project.data()), static_cast<uLong>(project.size()),
                      Z_BEST_COMPRESSION) != Z_OK) {
            error = "output \"" + path + "\": the project could not be compressed";
            return false;
        }
        packed.resize(size);
        description = kPackedProjectMark + Base64(packed);
    }
    const OutputKind* kind = FindOutputKind(path);
    if (kind && kind->descriptionLimit != kAnyMetadata && description.size() > kind->descriptionLimit) {
        error = "output \"" + path + "\": the frame's project takes " + std::to_string(description.size()) +
                " bytes compressed (" + std::to_string(project.size()) + " as text); " + kind->name +
                " metadata holds at most " + std::to_string(kind->descriptionLimit) +
                "; write .png or .exr, or give the project fewer keyframes";
        return false;
    }
    return true;
}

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

namespace {

// Opens a regular file only (a device or a pipe would block or never end), with OpenImageIO's
// pixel-size limit in force, so a header that claims a huge image fails before any decoding.
// A failure to open is the system's kind where the system failed (an I/O error, no descriptors
// left); a file that is not there, not readable or no picture is the command's.
std::unique_ptr<OIIO::ImageInput> OpenImage(const std::string& path, OIIO::ImageSpec& imageSpec, std::string& error,
                                            FailureKind* kind = nullptr) {
    if (kind) *kind = FailureKind::Command;
    const auto systemFailure = [&](int err) {
        error = "cannot read \"" + path + "\": " + std::strerror(err);
        if (kind) *kind = FailureKindOf(err);
        return nullptr;
    };
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return systemFailure(errno);
    if (!S_ISREG(st.st_mode)) {
        error = "cannot read \"" + path + "\": not a regular file";
        return nullptr;
    }
    // The system's reason for a file that cannot be opened (OpenImageIO gives none).
    if (const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC); fd < 0) {
        return systemFailure(errno);
    } else {
        close(fd);
    }
    OIIO::attribute("limits:imagesize_MB", kMaxInputMegabytes);
    OIIO::ImageSpec config;
    config.attribute("oiio:UnassociatedAlpha", 1); // straight values stay straight
    auto in = OIIO::ImageInput::create(path);
    // Opened with the description filled in as the file is opened, under the straight-alpha setting.
    if (!in || !in->open(path, imageSpec, config)) {
        error = "cannot read \"" + path + "\": " + (in ? in->geterror() : OIIO::geterror());
        return nullptr;
    }
    return in;
}

bool ChannelIs(const OIIO::ImageSpec& imageSpec, int c, const char* name) {
    if (c >= static_cast<int>(imageSpec.channelnames.size())) return true;
    const std::string& n = imageSpec.channelnames[static_cast<size_t>(c)];
    const size_t dot = n.rfind('.');
    const std::string last = dot == std::string::npos ? n : n.substr(dot + 1);
    return last.size() == 1 && std::toupper(static_cast<unsigned char>(last[0])) == name[0];
}

// The file's channels as the layer's red, green, blue and alpha, or the reason they cannot be.
bool MapFileChannels(const std::string& path, const OIIO::ImageSpec& imageSpec, ChannelMap& map, std::string& error) {
    const int n = imageSpec.nchannels;
    const auto refuse = [&](const std::string& why) {
        std::string names;
        for (const std::string& c : imageSpec.channelnames) names += (names.empty() ? "" : ",") + c;
        error = "\"" + path + "\" has the channels " + names + ": " + why;
        return false;
    };
    map = {};
    // A lone alpha channel is a matte, not a picture: read as grey it would be an opaque layer.
    if (n == 1 && (imageSpec.alpha_channel == 0 || ChannelIs(imageSpec, 0, "A")))
        return refuse("its only channel is alpha (a matte); give the layer as grey and alpha, or RGBA");
    if (n == 1 || n == 2) { // grey, grey and alpha
        if (n == 2 && imageSpec.alpha_channel != 1) return refuse("two channels are read only as grey and alpha");
        map.alpha = n == 2 ? 1 : -1;
        return true;
    }
    if (!ChannelIs(imageSpec, 0, "R") || !ChannelIs(imageSpec, 1, "G") || !ChannelIs(imageSpec, 2, "B"))
        return refuse("the first three must be red, green and blue");
    map.green = 1;
    map.blue = 2;
    if (n >= 4) {
        if (imageSpec.alpha_channel != 3)
            return refuse("a fourth channel is read only as alpha; remove the others or write RGBA");
        map.alpha = 3;
    }
    return true;
}

// Associated (premultiplied) colour made straight, as the layer holds it: alpha 0 leaves nothing.
void Unpremultiply(std::vector<float>& data, int channels, int alpha) {
    for (size_t i = 0; i + static_cast<size_t>(channels) <= data.size(); i += static_cast<size_t>(channels)) {
        const float a = data[i + static_cast<size_t>(alpha)];
        for (int c = 0; c < channels; ++c) {
            if (c == alpha) continue;
            float& v = data[i + static_cast<size_t>(c)];
            v = a > 0.0f ? v / a : 0.0f;
        }
    }
}

} // namespace

bool ReadLayerImage(const std::string& path, int bits, World& layer, int& fileBits, std::string& error,
                    FailureKind* kind) {
    OIIO::ImageSpec imageSpec;
    auto in = OpenImage(path, imageSpec, error, kind);
    if (!in) return false;
    const auto fits = [](int width, int height) { return width >= 1 && height >= 1 && width <= 30000 && height <= 30000; };
    if (!fits(imageSpec.full_width, imageSpec.full_height) || !fits(imageSpec.width, imageSpec.height) ||
        imageSpec.depth > 1 || imageSpec.nchannels < 1) {
        error = "\"" + path + "\" is not a picture of 1 to 30000 pixels each way";
        return false;
    }
    // The layer is the picture's display window; the stored pixels (its data window: a CG
    // render's bounding box) are placed where they lie in it, the rest of the layer transparent.
    const DataWindow window{int64_t{imageSpec.x} - imageSpec.full_x, int64_t{imageSpec.y} - imageSpec.full_y,
                            imageSpec.width, imageSpec.height};
    const double megabytes = static_cast<double>(imageSpec.image_bytes(true)) / (1024.0 * 1024.0);
    if (megabytes > kMaxInputMegabytes) {
        char text[64];
        std::snprintf(text, sizeof text, "%.0f MB", megabytes);
        error = "\"" + path + "\" declares " + std::to_string(imageSpec.width) + "x" + std::to_string(imageSpec.height) +
                " pixels of " + std::to_string(imageSpec.nchannels) + " channels, " + text + " decoded; the limit is " +
                std::to_string(kMaxInputMegabytes) + " MB";
        return false;
    }
    ChannelMap map;
    if (!MapFileChannels(path, imageSpec, map, error)) return false;
    fileBits = BitsOfFileType(imageSpec.format);
    if (bits == 0) bits = fileBits;
    // What the host holds counts as well: four channels at the depth asked for, whatever the file stores.
    const double hostMegabytes =
        static_cast<double>(imageSpec.full_width) * imageSpec.full_height * 4.0 * (bits / 8) / (1024.0 * 1024.0);
    if (hostMegabytes > kMaxInputMegabytes) {
        char text[64];
        std::snprintf(text, sizeof text, "%.0f MB", hostMegabytes);
        error = "\"" + path + "\" declares " + std::to_string(imageSpec.full_width) + "x" +
                std::to_string(imageSpec.full_height) + " pixels, " + text + " as the host holds them at " +
                std::to_string(bits) + " bits; the limit is " + std::to_string(kMaxInputMegabytes) + " MB";
        return false;
    }
    const int channels = imageSpec.nchannels;
    const size_t count = static_cast<size_t>(imageSpec.width) * static_cast<size_t>(imageSpec.height) *
                         static_cast<size_t>(channels);
    // Files that store colour premultiplied by alpha (OpenEXR always) are read as floats and made straight.
    const bool associated = map.alpha >= 0 && imageSpec.get_int_attribute("oiio:UnassociatedAlpha", 0) == 0;
    embedded_host::MakeWorld(layer, imageSpec.full_width, imageSpec.full_height, FormatForBits(bits));
    bool ok = false;
    switch (associated ? 32 : fileBits) {
    case 8: {
        std::vector<uint8_t> data(count);
        ok = in->read_image(0, 0, 0, channels, FileType(8), data.data());
        if (ok) FillLayer(data, window, channels, map, layer);
        break;
    }
    case 16: {
        std::vector<uint16_t> data(count);
        ok = in->read_image(0, 0, 0, channels, FileType(16), data.data());
        if (ok) FillLayer(data, window, channels, map, layer);
        break;
    }
    default: {
        std::vector<float> data(count);
        ok = in->read_image(0, 0, 0, channels, FileType(32), data.data());
        if (ok && associated) Unpremultiply(data, channels, map.alpha);
        if (ok) FillLayer(data, window, channels, map, layer);
        break;
    }
    }
    if (!ok) {
        error = "cannot read the pixels of \"" + path + "\": " + in->geterror();
        return false;
    }
    return true;
}

bool ProbeImage(const std::string& path, int& fileBits, std::string& error, FailureKind* kind) {
    OIIO::ImageSpec imageSpec;
    auto in = OpenImage(path, imageSpec, error, kind);
    if (!in) return false;
    fileBits = BitsOfFileType(imageSpec.format);
    return true;
}

bool ReadImageDescription(const std::string& path, std::string& description, std::string& error) {
    OIIO::ImageSpec imageSpec;
    auto in = OpenImage(path, imageSpec, error);
    if (!in) return false;
    description = imageSpec.get_string_attribute("ImageDescription");
    return UnpackDescription(path, description, error);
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

namespace {
template <class FileT>
void FillFromPixels(const FileT* pixels, int channels, World& layer) {
    const size_t count = static_cast<size_t>(layer.def.width) * static_cast<size_t>(layer.def.height) *
                         static_cast<size_t>(channels);
    FillLayer(std::vector<FileT>(pixels, pixels + count), DataWindow{0, 0, layer.def.width, layer.def.height}, channels,
              ChannelMap{0, 1, 2, channels == 4 ? 3 : -1}, layer);
}

// Rows packed toward the start of the storage, each pixel read whole before its RGBA is written:
// a pixel's new place never lies beyond its old one, so nothing is overwritten before it is read.
template <class Pixel, class T, class Convert>
void PackRgba(World& image, Convert convert) {
    static_assert(sizeof(Pixel) == 4 * sizeof(T));
    uint8_t* base = image.storage.data();
    const size_t rowBytes = static_cast<size_t>(image.def.width) * sizeof(Pixel);
    for (int32_t y = 0; y < image.def.height; ++y) {
        const uint8_t* from = base + static_cast<size_t>(y) * static_cast<size_t>(image.def.rowbytes);
        uint8_t* to = base + static_cast<size_t>(y) * rowBytes;
        for (int32_t x = 0; x < image.def.width; ++x) {
            Pixel px;
            std::memcpy(&px, from + static_cast<size_t>(x) * sizeof(Pixel), sizeof px);
            const T rgba[4] = {convert(px.red), convert(px.green), convert(px.blue), convert(px.alpha)};
            std::memcpy(to + static_cast<size_t>(x) * sizeof(Pixel), rgba, sizeof rgba);
        }
    }
    image.storage.resize(rowBytes * static_cast<size_t>(image.def.height));
}
} // namespace

void LayerFromPixels(const void* pixels, int channels, int pixelBits, int32_t width, int32_t height, int bits,
                     World& layer) {
    embedded_host::MakeWorld(layer, width, height, FormatForBits(bits));
    switch (pixelBits) {
    case 8: FillFromPixels(static_cast<const uint8_t*>(pixels), channels, layer); break;
    case 16: FillFromPixels(static_cast<const uint16_t*>(pixels), channels, layer); break;
    default: FillFromPixels(static_cast<const float*>(pixels), channels, layer); break;
    }
}

void PackFramePixels(World& frame) {
    switch (frame.format) {
    case PF_PixelFormat_ARGB32:
        PackRgba<PF_Pixel8, uint8_t>(frame, [](A_u_char v) { return v; });
        break;
    case PF_PixelFormat_ARGB64:
        PackRgba<PF_Pixel16, uint16_t>(frame, HostToFile16);
        break;
    default:
        PackRgba<PF_PixelFloat, float>(frame, [](PF_FpShort v) { return v; });
        break;
    }
}

bool CheckOutputType(const std::string& path, std::string& error) {
    if (FindOutputKind(path)) return true;
    error = "output \"" + path + "\": unknown file type; use .png, .tif/.tiff, .exr or .jpg/.jpeg";
    return false;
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

bool CheckOutputSettings(const std::string& path, const OutputSettings& settings, bool qualityGiven,
                         std::string& error) {
    const OutputKind* kind = FindOutputKind(path);
    if (!kind) return CheckOutputFormat(path, 8, error);
    const std::string prefix = "output \"" + path + "\": ";
    if (settings.halfFloat && std::string_view(kind->name) != "OpenEXR") {
        error = prefix + "--bits 16f (half float) is written as OpenEXR only; name the file .exr";
        return false;
    }
    if (qualityGiven && kind->alpha) {
        error = prefix + "--jpeg-quality applies to JPEG files only";
        return false;
    }
    const CompressionChoices& choices = CompressionsOf(*kind);
    if (!settings.compression.empty()) {
        bool known = false;
        std::string list;
        for (const char* name : choices.names) {
            known = known || settings.compression == name;
            list += (list.empty() ? "" : ", ") + std::string(name);
        }
        if (!known) {
            error = prefix + "--compression \"" + settings.compression + "\": " + kind->name +
                    (choices.names.empty() ? std::string(" has no choice of compression (JPEG: --jpeg-quality)")
                                           : " takes " + list);
            return false;
        }
    }
    return true;
}

bool EncodeImage(const std::string& path, const World& image, const OutputSettings& settings,
                 std::vector<unsigned char>& bytes, std::string& error) {
    const OutputKind* kind = FindOutputKind(path);
    const int bits = image.format == PF_PixelFormat_ARGB64 ? 16 : image.format == PF_PixelFormat_ARGB128 ? 32 : 8;
    if (!kind || !CheckOutputFormat(path, bits, error)) {
        if (!kind) error = "output \"" + path + "\": unknown file type";
        return false;
    }
    const int channels = kind->alpha ? 4 : 3;
    if (!kind->alpha) {
        for (int32_t y = 0; y < image.def.height; ++y)
            for (int32_t x = 0; x < image.def.width; ++x)
                if (PixelAt<PF_Pixel8>(image, x, y).alpha != 255) {
                    error = "cannot write \"" + path + "\": the frame has transparent pixels (the first at " +
                            std::to_string(x) + "," + std::to_string(y) +
                            ") and JPEG holds no alpha; write .png, .tif or .exr, or render it opaque";
                    return false;
                }
    }
    auto out = OIIO::ImageOutput::create(kind->extensions[0] + 1); // by type: the name may be "-"
    if (!out) {
        error = "cannot write \"" + path + "\": " + OIIO::geterror();
        return false;
    }
    const OIIO::TypeDesc fileType = settings.halfFloat && bits == 32 ? OIIO::TypeDesc(OIIO::TypeDesc::HALF) : FileType(bits);
    OIIO::ImageSpec imageSpec(image.def.width, image.def.height, channels, fileType);
    imageSpec.attribute("oiio:UnassociatedAlpha", 1); // straight values written as they are
    if (!kind->alpha) { // JPEG: full chroma resolution keeps colour gradients clean
        imageSpec.attribute("CompressionQuality", settings.jpegQuality);
        imageSpec.attribute("jpeg:subsampling", "4:4:4");
    }
    const CompressionChoices& choices = CompressionsOf(*kind);
    if (!choices.names.empty())
        imageSpec.attribute("compression", settings.compression.empty() ? choices.names.front() : settings.compression);
    if (!settings.software.empty()) imageSpec.attribute("Software", settings.software);
    // Without one the library stamps TIFF and OpenEXR files with the clock, and no two runs agree.
    if (!settings.dateTime.empty()) imageSpec.attribute("DateTime", settings.dateTime);
    if (!settings.description.empty()) imageSpec.attribute("ImageDescription", settings.description);
    // Frames that use the processor's reciprocal square-root estimate are bit-identical only
    // between processors that give the same one: each frame names its estimate. (OpenImageIO's
    // JPEG writer has no place for it; PNG, TIFF and OpenEXR keep it.)
    imageSpec.attribute("HostComputer", "reciprocal square-root estimate " + EstimateFingerprint());
    // The values are the effect's display-referred, sRGB-encoded ones. (TIFF is left untagged:
    // OpenImageIO's TIFF writer cannot tag it through an in-memory proxy.) OpenEXR readers take
    // a file for scene-linear unless told: the Color Interop Forum's identifier tells them.
    if (std::string_view(kind->name) == "OpenEXR") {
        imageSpec.attribute("colorInteropID", kColorInteropId);
        imageSpec.attribute("colorSpace", "sRGB");
        const float rec709[8] = {0.64f, 0.33f, 0.30f, 0.60f, 0.15f, 0.06f, 0.3127f, 0.3290f};
        imageSpec.attribute("chromaticities", OIIO::TypeDesc(OIIO::TypeDesc::FLOAT, 8), rec709);
    } else if (std::string_view(kind->name) != "TIFF") {
        imageSpec.attribute("oiio:ColorSpace", "sRGB");
    }

    bytes.clear();
    MemoryFile memory(bytes);
    bool ok = out->set_ioproxy(&memory) && out->open(path, imageSpec);
    if (ok) {
        switch (bits) {
        case 8:
            ok = out->write_image(FileType(8), FilePixels<PF_Pixel8, uint8_t>(image, channels, [](A_u_char v) { return v; }).data());
            break;
        case 16:
            ok = out->write_image(FileType(16), FilePixels<PF_Pixel16, uint16_t>(image, channels, HostToFile16).data());
            break;
        default: {
            std::vector<float> data = FilePixels<PF_PixelFloat, float>(image, channels, [](PF_FpShort v) { return v; });
            if (std::string_view(kind->name) == "OpenEXR") Premultiply(data);
            ok = out->write_image(FileType(32), data.data());
            break;
        }
        }
        ok = out->close() && ok;
    }
    if (!ok) {
        error = "cannot encode \"" + path + "\": " + out->geterror();
        return false;
    }
    return true;
}

bool WriteImageFile(const std::string& path, const World& image, std::string& error, const OutputSettings& settings,
                    FailureKind* kind) {
    std::vector<unsigned char> bytes;
    if (!EncodeImage(path, image, settings, bytes, error)) {
        if (kind) *kind = FailureKind::Command; // the same frame is refused the same way again
        return false;
    }
    return WriteFileAtomically(path, bytes, error, kind);
}

OutputDepth DefaultOutputDepth(const std::string& path, int inputBits) {
    const OutputKind* kind = FindOutputKind(path);
    const int wanted = inputBits != 0 ? inputBits : 8;
    if (!kind) return {wanted, false};
    // The deepest the type holds up to the input's: a float plate written as PNG is 16 bits.
    for (const auto& [bits, holds] : {std::pair{32, kind->bits32}, {16, kind->bits16}, {8, kind->bits8}})
        if (holds && bits <= wanted) return {bits, false};
    // OpenEXR holds floats only: half floats, which keep what 8 and 16 bits hold to the eye.
    return {32, true};
}

bool SourceDateTime(const char* epoch, std::string& dateTime, std::string& error) {
    dateTime.clear();
    if (epoch == nullptr) return true;
    const std::string_view text = epoch;
    // Up to the last second of the year 9999, the last a DateTime writes in four digits.
    constexpr long long kLastSecond = 253402300799;
    long long seconds = 0;
    bool ok = !text.empty() && text.size() <= 12;
    for (const char c : text) {
        ok = ok && c >= '0' && c <= '9';
        if (ok) seconds = seconds * 10 + (c - '0');
    }
    if (!ok || seconds > kLastSecond) {
        error = "SOURCE_DATE_EPOCH \"" + std::string(text.substr(0, 40)) +
                "\": expected the seconds since 1970-01-01 00:00 UTC, a whole number (or leave it unset)";
        return false;
    }
    const time_t t = static_cast<time_t>(seconds);
    struct tm utc {};
    gmtime_r(&t, &utc);
    char text19[32];
    std::strftime(text19, sizeof text19, "%Y:%m:%d %H:%M:%S", &utc);
    dateTime = text19;
    return true;
}

} // namespace renderer
