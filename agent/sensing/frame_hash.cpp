#include "agent/sensing/frame_hash.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <vector>

#include "agent/sensing/image_ops.h"

namespace orbitkeeper {

std::uint64_t dhash(const Image& image, int hash_size) {
  const int size = std::clamp(hash_size, 1, 8);
  vips::VImage thumb = resize_lanczos(to_grey(to_vips(image)), size + 1, size);
  const std::vector<std::uint8_t> grey = pixel_bytes(thumb);
  std::uint64_t hash = 0;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const size_t left = static_cast<size_t>(y) * (size + 1) + x;
      hash = (hash << 1) | (grey[left] > grey[left + 1] ? 1u : 0u);
    }
  }
  return hash;
}

int hamming(std::uint64_t a, std::uint64_t b) {
  return std::popcount(a ^ b);
}

bool frame_signature_is_still(const std::optional<FrameSignature>& previous,
                              const FrameSignature& current, int max_distance) {
  if (!previous) return false;
  return hamming(previous->hash, current.hash) <= max_distance && previous->app == current.app &&
         previous->title == current.title;
}

}  // namespace orbitkeeper
