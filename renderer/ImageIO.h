// Image files in and out of the host's pixel worlds, through OpenImageIO. Values pass as the
// file stores them: nothing is premultiplied or unpremultiplied on either side. Files are RGBA;
// the host's pixels are alpha, red, green, blue.
#pragma once

#include <cstdint>
#include <string>

#include "embedded_host/Worlds.h"

namespace renderer {

// 8, 16 or 32 bits per channel and the host's pixel format for it.
PF_PixelFormat FormatForBits(int bits);

// The host's 16-bit scale is 0 to 32768; a file's is 0 to 65535. Both ways round to nearest,
// so every host value survives a trip through a file.
uint16_t HostToFile16(uint16_t host);
uint16_t FileToHost16(uint16_t file);

// Reads an image file as the layer, converted to `bits` (0: the file's own depth: 8, 16, or
// 32 for floating-point and wider integer files). `fileBits` receives the file's depth.
// Grey and RGB files get an opaque alpha.
bool ReadLayerImage(const std::string& path, int bits, embedded_host::World& layer, int& fileBits,
                    std::string& error);

// An opaque black layer, as a solid of that size in the composition.
void MakeSolidLayer(embedded_host::World& layer, int32_t width, int32_t height, int bits);

// Whether the output file's type (by its extension) can hold `bits` per channel without
// conversion: PNG 8/16, TIFF 8/16/32, EXR 32, JPEG 8.
bool CheckOutputFormat(const std::string& path, int bits, std::string& error);

// Writes the image under a temporary name in the file's directory and renames it into place,
// so no truncated file ever carries the name. On failure nothing is left behind.
bool WriteImageFile(const std::string& path, const embedded_host::World& image, std::string& error);

// Removes the temporary file being written if the process is interrupted (SIGINT, SIGTERM,
// SIGHUP), then dies of the same signal.
void InstallInterruptCleanup();

} // namespace renderer
