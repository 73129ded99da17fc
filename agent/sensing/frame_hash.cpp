#include "agent/sensing/frame_hash.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <stdexcept>
#include <vector>

namespace orbitkeeper {

namespace {

// The hash is taken every scan from a frame of several megabytes, so the frame
// is read where it lies and only a sparse grid of its pixels is turned grey:
// each cell of a small intermediate grid (two cells per thumbnail pixel, as
// libvips' own resize shrinks by blocks before its Lanczos pass) averages the
// samples that fall in it, and a Lanczos-3 filter takes that grid to the
// thumbnail. A cell stands for thousands of screen pixels, so sampling one
// pixel in a few loses nothing the still test looks at.
constexpr int CELLS_PER_THUMB_PIXEL = 2;
constexpr int SAMPLES_PER_CELL_SIDE = 32;

// Grey as libvips makes it from sRGB: Rec. 709 luminance of the linear-light
// channels, encoded back with the sRGB curve. Both curves are tables, so a
// sampled pixel costs three loads, three multiplications and one more load.
constexpr int LINEAR_LEVELS = 4096;

struct GreyTables {
  std::uint32_t linear[256];            // sRGB level -> linear light in 0..4095
  std::uint8_t encoded[LINEAR_LEVELS];  // linear light -> sRGB grey level
  GreyTables() {
    for (int v = 0; v < 256; ++v) {
      const double c = v / 255.0;
      const double lin = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
      linear[v] = static_cast<std::uint32_t>(std::lround(lin * (LINEAR_LEVELS - 1)));
    }
    for (int l = 0; l < LINEAR_LEVELS; ++l) {
      const double lin = static_cast<double>(l) / (LINEAR_LEVELS - 1);
      const double c = lin <= 0.0031308 ? lin * 12.92 : 1.055 * std::pow(lin, 1 / 2.4) - 0.055;
      encoded[l] = static_cast<std::uint8_t>(std::lround(std::clamp(c, 0.0, 1.0) * 255));
    }
  }
};

inline std::uint32_t grey(const GreyTables& t, const std::uint8_t* rgb) {
  const std::uint32_t y =
      (2126u * t.linear[rgb[0]] + 7152u * t.linear[rgb[1]] + 722u * t.linear[rgb[2]] + 5000u) /
      10000u;
  return t.encoded[y];
}

double lanczos3(double x) {
  x = std::abs(x);
  if (x < 1e-9) return 1.0;
  if (x >= 3.0) return 0.0;
  const double px = std::numbers::pi * x;
  return 3.0 * std::sin(px) * std::sin(px / 3.0) / (px * px);
}

// One output position's source indices and weights along an axis of source
// length `from` resampled to length `to`. Shrinking widens the kernel by the
// scale so every source sample contributes; enlarging keeps it at three
// lobes. Positions past the edges repeat the edge sample.
struct Taps {
  std::vector<int> index;
  std::vector<double> weight;
};

std::vector<Taps> lanczos_taps(int from, int to) {
  const double scale = static_cast<double>(from) / to;
  const double stretch = std::max(scale, 1.0);
  const double support = 3.0 * stretch;
  std::vector<Taps> taps(static_cast<std::size_t>(to));
  for (int i = 0; i < to; ++i) {
    const double centre = (i + 0.5) * scale - 0.5;
    const int first = static_cast<int>(std::floor(centre - support)) + 1;
    const int last = static_cast<int>(std::ceil(centre + support)) - 1;
    double total = 0.0;
    for (int s = first; s <= last; ++s) {
      const double w = lanczos3((s - centre) / stretch);
      if (w == 0.0) continue;
      taps[i].index.push_back(std::clamp(s, 0, from - 1));
      taps[i].weight.push_back(w);
      total += w;
    }
    for (double& w : taps[i].weight) w /= total;
  }
  return taps;
}

// Cell boundaries of `length` pixels cut into `cells` near-equal runs, and
// the sampling step that visits about SAMPLES_PER_CELL_SIDE pixels of each.
struct Axis {
  int cells;
  int step;
  std::vector<int> cell_of;  // per sampled position (index / step)
};

Axis sample_axis(int length, int thumb) {
  Axis axis;
  axis.cells = std::min(length, thumb * CELLS_PER_THUMB_PIXEL);
  axis.step = std::max(1, length / (axis.cells * SAMPLES_PER_CELL_SIDE));
  for (int at = 0; at < length; at += axis.step) {
    axis.cell_of.push_back(static_cast<int>(static_cast<long long>(at) * axis.cells / length));
  }
  return axis;
}

}  // namespace

std::uint64_t dhash(const Image& image, int hash_size) {
  if (image.empty() ||
      image.pixels.size() != static_cast<std::size_t>(image.width) * image.height * 3) {
    throw std::invalid_argument("dhash: empty or malformed image");
  }
  const int size = std::clamp(hash_size, 1, 8);
  const int thumb_w = size + 1;
  const int thumb_h = size;

  static const GreyTables tables;
  const Axis across = sample_axis(image.width, thumb_w);
  const Axis down = sample_axis(image.height, thumb_h);
  std::vector<std::uint64_t> sum(static_cast<std::size_t>(across.cells) * down.cells, 0);
  std::vector<std::uint32_t> count(sum.size(), 0);
  const std::size_t row_bytes = static_cast<std::size_t>(image.width) * 3;
  const std::size_t pixel_step = static_cast<std::size_t>(across.step) * 3;
  for (std::size_t sy = 0; sy < down.cell_of.size(); ++sy) {
    const std::uint8_t* row = image.pixels.data() + sy * down.step * row_bytes;
    const std::size_t cell_row = static_cast<std::size_t>(down.cell_of[sy]) * across.cells;
    for (std::size_t sx = 0; sx < across.cell_of.size(); ++sx) {
      const std::size_t cell = cell_row + across.cell_of[sx];
      sum[cell] += grey(tables, row + sx * pixel_step);
      ++count[cell];
    }
  }
  std::vector<double> grid(sum.size());
  for (std::size_t i = 0; i < grid.size(); ++i) grid[i] = static_cast<double>(sum[i]) / count[i];

  // Separable Lanczos: across each grid row first, then down each column.
  const std::vector<Taps> taps_x = lanczos_taps(across.cells, thumb_w);
  const std::vector<Taps> taps_y = lanczos_taps(down.cells, thumb_h);
  std::vector<double> narrow(static_cast<std::size_t>(down.cells) * thumb_w, 0.0);
  for (int y = 0; y < down.cells; ++y) {
    for (int x = 0; x < thumb_w; ++x) {
      double value = 0.0;
      for (std::size_t t = 0; t < taps_x[x].index.size(); ++t) {
        value += taps_x[x].weight[t] *
                 grid[static_cast<std::size_t>(y) * across.cells + taps_x[x].index[t]];
      }
      narrow[static_cast<std::size_t>(y) * thumb_w + x] = value;
    }
  }
  // Rounded to whole grey levels before comparing, so a uniform frame whose
  // sums differ only in the last bits of a double still hashes to 0.
  std::vector<int> thumb(static_cast<std::size_t>(thumb_w) * thumb_h);
  for (int y = 0; y < thumb_h; ++y) {
    for (int x = 0; x < thumb_w; ++x) {
      double value = 0.0;
      for (std::size_t t = 0; t < taps_y[y].index.size(); ++t) {
        value += taps_y[y].weight[t] *
                 narrow[static_cast<std::size_t>(taps_y[y].index[t]) * thumb_w + x];
      }
      thumb[static_cast<std::size_t>(y) * thumb_w + x] =
          static_cast<int>(std::lround(std::clamp(value, 0.0, 255.0)));
    }
  }

  std::uint64_t hash = 0;
  for (int y = 0; y < thumb_h; ++y) {
    for (int x = 0; x < size; ++x) {
      const std::size_t left = static_cast<std::size_t>(y) * thumb_w + x;
      hash = (hash << 1) | (thumb[left] > thumb[left + 1] ? 1u : 0u);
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
