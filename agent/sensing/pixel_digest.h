#pragma once
// An exact fingerprint of pixels, for telling whether a picture is the same
// as one seen before without keeping the picture.

#include <cstddef>
#include <cstdint>

#include "agent/sensing/image.h"

namespace orbitkeeper {

/// A 64-bit hash (XXH3) of every byte of the image together with its size:
/// equal pictures give equal digests, and any changed pixel a different one
/// but for a chance of one in 2^64.
std::uint64_t pixel_digest(const Image& image);

/// The same for rows first_row .. first_row + rows - 1 of the image.
std::uint64_t pixel_digest(const Image& image, int first_row, int rows);

}  // namespace orbitkeeper
