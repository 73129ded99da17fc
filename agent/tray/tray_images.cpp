/*
 * Makes the tray icon's four PNG images from one base picture. load_base turns any readable file
 * into 32 × 32 sRGB with alpha in 8-bit bands, or falls back to a drawn disc when libvips cannot
 * read it. tinted lays a single-colour, semi-transparent square over that base. write_tray_images
 * starts libvips, makes the folder, writes one file per TrayImage and returns their paths, or an
 * empty map and the failure text when an exception escapes.
 */
#include "agent/tray/tray_images.h"

#include <vips/vips8>

#include "agent/sensing/image_ops.h"

namespace orbitkeeper {

namespace {

constexpr int SIZE = 32;

vips::VImage fallback_disc() {
  // Four bands of zero, so everything outside the disc is fully transparent.
  vips::VImage square = vips::VImage::black(SIZE, SIZE, vips::VImage::option()->set("bands", 4));
  square = square.copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
  // The ellipse from (4, 4) to (28, 28) is the circle of radius 12 about (16, 16).
  square.draw_circle({240, 140, 40, 255}, 16, 16, 12, vips::VImage::option()->set("fill", true));
  return square;
}

vips::VImage load_base(const std::filesystem::path& icon) {
  try {
    // Random access: the base is read again for each of the four images.
    vips::VImage image = vips::VImage::new_from_file(icon.c_str());
    image = image.colourspace(VIPS_INTERPRETATION_sRGB);
    // RGB input gets an opaque alpha band (255), so every base has four bands for composite2 and
    // the PNG.
    if (!image.has_alpha()) image = image.bandjoin_const({255});
    image = image.cast(VIPS_FORMAT_UCHAR);
    // Width and height are scaled apart, so the aspect ratio is not kept: 64 × 48 gives a
    // horizontal scale of 0.5 and a vertical one of 0.667, ending at 32 × 32.
    return image.resize(static_cast<double>(SIZE) / image.width(),
                        vips::VImage::option()->set("vscale", static_cast<double>(SIZE) / image.height()));
  } catch (const vips::VError&) {
    return fallback_disc();
  }
}

vips::VImage tinted(const vips::VImage& base, std::vector<double> rgba) {
  // A constant 32 × 32 image whose four bands hold the given RGBA values.
  vips::VImage layer = vips::VImage::black(SIZE, SIZE).new_from_image(rgba);
  layer = layer.copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
  // The layer's alpha sets how strongly the tint covers the base (110 or 145 out of 255). The cast
  // brings the result back to 8-bit bands.
  return base.composite2(layer, VIPS_BLEND_MODE_OVER).cast(VIPS_FORMAT_UCHAR);
}

}  // namespace

std::map<TrayImage, std::filesystem::path> write_tray_images(const std::filesystem::path& icon,
                                                             const std::filesystem::path& folder,
                                                             std::string& failure) {
  try {
    // libvips must be started before any VImage is made.
    ensure_vips_started();
    std::filesystem::create_directories(folder);
    const vips::VImage base = load_base(icon);
    const std::map<TrayImage, std::pair<const char*, vips::VImage>> images = {
        {TrayImage::kBase, {"tray-base.png", base}},
        {TrayImage::kFlash, {"tray-flash.png", tinted(base, {60, 140, 255, 110})}},
        {TrayImage::kWarning, {"tray-warning.png", tinted(base, {240, 180, 41, 110})}},
        {TrayImage::kError, {"tray-error.png", tinted(base, {220, 48, 48, 145})}},
    };
    std::map<TrayImage, std::filesystem::path> files;
    for (const auto& [kind, named] : images) {
      const std::filesystem::path file = folder / named.first;
      // libvips picks PNG from the ".png" extension. A failed write throws, and the function then
      // returns an empty map even when some files were already written.
      named.second.write_to_file(file.c_str());
      files[kind] = file;
    }
    return files;
  } catch (const std::exception& e) {
    failure = e.what();
    return {};
  }
}

}  // namespace orbitkeeper
