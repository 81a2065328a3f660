// Image files in and out of the host's pixel worlds, through OpenImageIO. Values pass as the
// file stores them: nothing is premultiplied or unpremultiplied on either side. Files are RGBA;
// the host's pixels are alpha, red, green, blue.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "embedded_host/Worlds.h"
#include "renderer/FrameFiles.h"

namespace renderer {

// 8, 16 or 32 bits per channel and the host's pixel format for it.
PF_PixelFormat FormatForBits(int bits);

// The host's 16-bit scale is 0 to 32768; a file's is 0 to 65535. Both ways round to nearest,
// so every host value survives a trip through a file.
uint16_t HostToFile16(uint16_t host);
uint16_t FileToHost16(uint16_t file);

// Reads an image file as the layer, converted to `bits` (0: the file's own depth: 8, 16, or
// 32 for floating-point and wider integer files). `fileBits` receives the file's depth.
// Grey and RGB files get an opaque alpha. The layer is the file's display window; the pixels the
// file stores (its data window) are placed in it where they lie, the layer transparent elsewhere.
// On failure `kind` (when given) says whom it is down to: the system's reading, or the file.
bool ReadLayerImage(const std::string& path, int bits, embedded_host::World& layer, int& fileBits,
                    std::string& error, FailureKind* kind = nullptr);

// Opens the file's header only: its depth as ReadLayerImage would take it, or the reason it
// cannot be read.
bool ProbeImage(const std::string& path, int& fileBits, std::string& error, FailureKind* kind = nullptr);

// An opaque black layer, as a solid of that size in the composition.
void MakeSolidLayer(embedded_host::World& layer, int32_t width, int32_t height, int bits);

// A layer of `bits` from interleaved pixels as files hold them: RGB or RGBA rows without padding,
// straight, 8 or 16 bits (16 on the file scale) or 32-bit floats; converted as a file's would be.
void LayerFromPixels(const void* pixels, int channels, int pixelBits, int32_t width, int32_t height, int bits,
                     embedded_host::World& layer);

// Rewrites the frame's storage, in place, as the renderer's files hold the pixels: RGBA rows
// without padding, straight, in the frame's depth (16 bits on the file scale); the storage is
// then width x height x 4 channels. The frame is no longer a host world afterwards.
void PackFramePixels(embedded_host::World& frame);

// Whether the output file's extension names a type the renderer writes.
bool CheckOutputType(const std::string& path, std::string& error);

// Whether the output file's type (by its extension) can hold `bits` per channel without
// conversion: PNG 8/16, TIFF 8/16/32, EXR 32, JPEG 8.
bool CheckOutputFormat(const std::string& path, int bits, std::string& error);

// The depth a file is written in when none is asked for, from the input file's depth (0: no
// input file): the deepest the type holds up to the input's (PNG and TIFF the input's, PNG 16
// from a float input, JPEG 8), else 8; OpenEXR half floats, or floats from a float input.
struct OutputDepth {
    int bits = 8;
    bool halfFloat = false; // 32-bit renders stored as half floats
};
OutputDepth DefaultOutputDepth(const std::string& path, int inputBits);

// What OpenEXR files say they hold, as the Color Interop Forum names it: sRGB-encoded values
// for an sRGB display (Rec. 709 primaries, D65), which is what the effect computes.
inline constexpr char kColorInteropId[] = "srgb_rec709_display";

// The "DateTime" a file carries, from SOURCE_DATE_EPOCH (null: unset) so that one command writes
// the same bytes every time: its time in UTC as "YYYY:MM:DD HH:MM:SS", or empty when it is unset
// (the image library then stamps the clock's). False with the reason when it is no whole number
// of seconds.
bool SourceDateTime(const char* epoch, std::string& dateTime, std::string& error);

// How a frame is encoded beyond its depth.
struct OutputSettings {
    bool halfFloat = false;  // 32-bit renders stored as 16-bit half floats (OpenEXR)
    std::string compression; // empty: the type's default (zip where there is a choice)
    int jpegQuality = 95;    // 1 to 100
    std::string software;    // the "Software" attribute
    std::string description; // the "ImageDescription" attribute: the frame's project
    std::string dateTime;    // the "DateTime" attribute; empty: the library's own (the clock)
};

// Whether the settings suit the output type: half floats only in OpenEXR from 32-bit renders,
// a compression the type knows, a JPEG quality only for JPEG.
bool CheckOutputSettings(const std::string& path, const OutputSettings& settings, bool qualityGiven,
                         std::string& error);

// The whole file in memory, encoded by OpenImageIO through an in-memory proxy, so no library
// ever touches the disk. An image with transparent pixels is refused for JPEG, which would
// drop the alpha without a word.
bool EncodeImage(const std::string& path, const embedded_host::World& image, const OutputSettings& settings,
                 std::vector<unsigned char>& bytes, std::string& error);

// Encodes the image and writes it as the file (see FrameFiles.h): a file under its name is
// always complete; on failure nothing is left behind, and `kind` (when given) says whom the
// failure is down to (a frame the type refuses is the command's).
bool WriteImageFile(const std::string& path, const embedded_host::World& image, std::string& error,
                    const OutputSettings& settings = {}, FailureKind* kind = nullptr);

// The frame's project as its "ImageDescription": compact JSON as it is while small, else
// compressed (zlib, in base64 behind kPackedProjectMark), so that it fits what each type holds
// (JPEG and TIFF readers take at most 64 KB). False, with the sizes, when even compressed it
// does not fit the output's type: the caller refuses before anything is rendered or written.
inline constexpr char kPackedProjectMark[] = "lumora-rodaveda-project;zlib;base64,";
bool PackDescription(const std::string& path, const std::string& project, std::string& description, std::string& error);

// The "ImageDescription" an image file carries (a packed project unpacked), or false with the reason.
bool ReadImageDescription(const std::string& path, std::string& description, std::string& error);

// Only regular files are read, and their declared pixel size is checked against this limit
// before any pixel is decoded.
inline constexpr int kMaxInputMegabytes = 2048;

} // namespace renderer
