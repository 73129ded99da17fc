#include "agent/sensing/image_ops.h"

#include <mutex>
#include <optional>
#include <stdexcept>

namespace orbitkeeper {

namespace {

// Every call site of libvips funnels through here so a VError never escapes
// as anything but the documented std::runtime_error.
template <typename Fn>
auto vips_call(const char* what, Fn&& fn) {
  ensure_vips_started();
  try {
    return fn();
  } catch (const vips::VError& e) {
    throw std::runtime_error(std::string(what) + ": " + e.what());
  }
}

// jpeg_quality set: JPEG at that quality; otherwise the suffix's defaults.
std::string write_buffer(const Image& image, const char* suffix, std::optional<int> jpeg_quality) {
  return vips_call("image encoding", [&] {
    void* data = nullptr;
    size_t size = 0;
    vips::VImage source = to_vips(image);
    // The options are made only now: write_to_buffer takes ownership of them,
    // and options made before a failing conversion would never be freed.
    vips::VOption* options =
        jpeg_quality ? vips::VImage::option()->set("Q", *jpeg_quality)->set("interlace", false)
                     : nullptr;
    source.write_to_buffer(suffix, &data, &size, options);
    std::string bytes(static_cast<const char*>(data), size);
    g_free(data);
    return bytes;
  });
}

}  // namespace

void ensure_vips_started() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (VIPS_INIT("orbitkeeper") != 0) {
      throw std::runtime_error(std::string("libvips failed to start: ") + vips_error_buffer());
    }
    // Every frame differs from the last, so cached operations would only hold
    // on to megabytes of pixels that are never asked for again.
    vips_cache_set_max(0);
  });
}

vips::VImage to_vips(const Image& image) {
  if (image.empty() || image.pixels.size() != static_cast<size_t>(image.width) * image.height * 3) {
    throw std::runtime_error("to_vips: empty or malformed image");
  }
  return vips_call("to_vips", [&] {
    VipsImage* raw = vips_image_new_from_memory_copy(image.pixels.data(), image.pixels.size(),
                                                     image.width, image.height, 3,
                                                     VIPS_FORMAT_UCHAR);
    if (raw == nullptr) throw vips::VError();
    return vips::VImage(raw).copy(vips::VImage::option()->set("interpretation",
                                                                VIPS_INTERPRETATION_sRGB));
  });
}

Image from_vips(const vips::VImage& source) {
  return vips_call("from_vips", [&] {
    vips::VImage rgb = source.colourspace(VIPS_INTERPRETATION_sRGB);
    if (rgb.bands() > 3) rgb = rgb.extract_band(0, vips::VImage::option()->set("n", 3));
    rgb = rgb.cast(VIPS_FORMAT_UCHAR);
    Image image;
    image.width = rgb.width();
    image.height = rgb.height();
    image.pixels = pixel_bytes(rgb);
    return image;
  });
}

std::vector<std::uint8_t> pixel_bytes(const vips::VImage& image) {
  return vips_call("pixel_bytes", [&] {
    size_t size = 0;
    void* data = image.write_to_memory(&size);
    const auto* begin = static_cast<const std::uint8_t*>(data);
    std::vector<std::uint8_t> bytes(begin, begin + size);
    g_free(data);
    return bytes;
  });
}

vips::VImage resize_lanczos(const vips::VImage& image, int width, int height) {
  return vips_call("resize_lanczos", [&] {
    const int w = width < 1 ? 1 : width;
    const int h = height < 1 ? 1 : height;
    // vips_resize rounds width × scale to the nearest pixel, so these scales
    // land exactly on the requested size.
    return image.resize(static_cast<double>(w) / image.width(),
                        vips::VImage::option()
                            ->set("vscale", static_cast<double>(h) / image.height())
                            ->set("kernel", VIPS_KERNEL_LANCZOS3));
  });
}

Image resize_lanczos(const Image& image, int width, int height) {
  return from_vips(resize_lanczos(to_vips(image), width, height));
}

std::string encode_png(const Image& image) {
  return write_buffer(image, ".png", std::nullopt);
}

std::string encode_jpeg(const Image& image, int quality) {
  return write_buffer(image, ".jpg", quality);
}

}  // namespace orbitkeeper
