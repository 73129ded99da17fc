#pragma once
// The difference hash of a frame and the still-frame test built on it.

#include <cstdint>
#include <optional>
#include <string>

#include "agent/sensing/image.h"

namespace orbitkeeper {

/// 64-bit difference hash: the frame in grey levels (luma), Lanczos-resampled
/// to (hash_size + 1) × hash_size; row by row from the top, each of the first
/// hash_size pixels gives bit 1 when it is brighter than its right neighbour.
/// The first comparison is the most significant bit. hash_size is clamped to
/// 1..8 so the bits fit. The pixels are read in place and only a sparse grid
/// of them is used. Throws std::invalid_argument for an empty image or one
/// whose pixel buffer does not match its size.
std::uint64_t dhash(const Image& image, int hash_size = 8);

/// Number of bit positions in which the two hashes differ.
int hamming(std::uint64_t a, std::uint64_t b);

/// What a still frame is compared by.
struct FrameSignature {
  std::uint64_t hash = 0;
  std::string app;
  std::string title;
};

/// False without a previous signature; otherwise true exactly when the hashes
/// are at most max_distance apart and application and title are equal
/// (case-sensitive), so a change of window always counts as a change.
bool frame_signature_is_still(const std::optional<FrameSignature>& previous,
                              const FrameSignature& current, int max_distance);

}  // namespace orbitkeeper
