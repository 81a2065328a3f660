// Scratch directories and image files for the renderer's tests, written and read with
// OpenImageIO directly (straight alpha, no conversion), independently of the renderer's code.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <OpenImageIO/imageio.h>

namespace renderer_test {

namespace fs = std::filesystem;

struct ScratchDir {
    fs::path path;
    ScratchDir() {
        std::string tmpl = (fs::temp_directory_path() / "rodaveda-render-test-XXXXXX").string();
        path = mkdtemp(tmpl.data());
    }
    ~ScratchDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    std::string operator/(const std::string& name) const { return (path / name).string(); }
    // Every entry, hidden ones (temporary files) included.
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(path)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

template <class T>
struct Image {
    int width = 0, height = 0, channels = 0;
    OIIO::TypeDesc fileType;
    std::vector<T> data;
    T& at(int x, int y, int c) { return data[(static_cast<size_t>(y) * width + x) * channels + c]; }
    const T& at(int x, int y, int c) const { return data[(static_cast<size_t>(y) * width + x) * channels + c]; }
};

template <class T>
OIIO::TypeDesc TypeOf() {
    if constexpr (std::is_same_v<T, uint8_t>) return OIIO::TypeDesc::UINT8;
    else if constexpr (std::is_same_v<T, uint16_t>) return OIIO::TypeDesc::UINT16;
    else return OIIO::TypeDesc::FLOAT;
}

// Opens a file as the renderer reads it (straight alpha kept straight), filling in its
// description: size, channels and attributes. Null when it cannot be opened.
inline std::unique_ptr<OIIO::ImageInput> OpenImageFile(const std::string& path, OIIO::ImageSpec& imageSpec) {
    OIIO::ImageSpec config;
    config.attribute("oiio:UnassociatedAlpha", 1);
    auto in = OIIO::ImageInput::create(path);
    if (!in || !in->open(path, imageSpec, config)) return nullptr;
    return in;
}

// Reads as T whatever the file holds; fileType tells what it held.
template <class T>
bool ReadImage(const std::string& path, Image<T>& image) {
    OIIO::ImageSpec imageSpec;
    auto in = OpenImageFile(path, imageSpec);
    if (!in) return false;
    image.width = imageSpec.width;
    image.height = imageSpec.height;
    image.channels = imageSpec.nchannels;
    image.fileType = imageSpec.format;
    image.data.assign(static_cast<size_t>(imageSpec.width) * imageSpec.height * imageSpec.nchannels, T{});
    return in->read_image(0, 0, 0, imageSpec.nchannels, TypeOf<T>(), image.data.data());
}

template <class T>
bool WriteImage(const std::string& path, const Image<T>& image) {
    auto out = OIIO::ImageOutput::create(path);
    if (!out) return false;
    OIIO::ImageSpec imageSpec(image.width, image.height, image.channels, TypeOf<T>());
    imageSpec.attribute("oiio:UnassociatedAlpha", 1);
    return out->open(path, imageSpec) && out->write_image(TypeOf<T>(), image.data.data()) && out->close();
}

template <class T>
Image<T> MakeImage(int width, int height, int channels) {
    Image<T> image;
    image.width = width;
    image.height = height;
    image.channels = channels;
    image.data.assign(static_cast<size_t>(width) * height * channels, T{});
    return image;
}

} // namespace renderer_test
