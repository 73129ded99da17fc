#pragma once
// The agent's bridge to libvips: Lanczos resampling, pasting and
// encoding. libvips is initialised on first use, once per process.
//
// Every function here throws std::runtime_error when libvips fails (in practice
// only on exhausted memory or an empty image); callers at the edge catch it.

#include <cstdint>
#include <string>
#include <vector>

#include <vips/vips8>

#include "agent/sensing/image.h"

namespace orbitkeeper {

/// Starts libvips the first time it is called; thread-safe, cheap afterwards.
void ensure_vips_started();

/// The image as a libvips image (3 bands, 8-bit sRGB). The pixels are copied,
/// so the result does not depend on the lifetime of image.
vips::VImage to_vips(const Image& image);

/// A libvips image as an Image: grey is spread to three bands, an alpha band is
/// dropped, other formats are cast to 8 bits.
Image from_vips(const vips::VImage& image);

/// The pixel bytes of a libvips image, computed and copied out (row-major,
/// bands interleaved).
std::vector<std::uint8_t> pixel_bytes(const vips::VImage& image);

/// Resampled with a Lanczos-3 kernel to exactly width × height pixels (each at
/// least 1).
vips::VImage resize_lanczos(const vips::VImage& image, int width, int height);
Image resize_lanczos(const Image& image, int width, int height);

/// PNG file bytes of the image.
std::string encode_png(const Image& image);

/// Baseline JPEG file bytes of the image at that quality (1-100).
std::string encode_jpeg(const Image& image, int quality);

}  // namespace orbitkeeper
