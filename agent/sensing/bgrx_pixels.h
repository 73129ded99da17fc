#pragma once
// 32-bit pixels as capture facilities deliver them (blue, green, red and a
// fourth byte per pixel, rows possibly padded) turned into the agent's RGB
// Image. X11's common visuals, Wayland's XRGB/ARGB 8888 shared-memory buffers
// and Windows' screen bitmaps all hand over this layout.

#include <cstddef>
#include <cstdint>

#include "agent/sensing/image.h"

namespace orbitkeeper {

/// Which row of the source comes first in memory.
enum class RowOrder {
  top_down,   ///< the first row in memory is the picture's top row
  bottom_up,  ///< the first row in memory is the picture's bottom row
};

/// Which of a pixel's first three bytes is blue and which red. Screen-sharing
/// streams may hand over red first (PipeWire's RGBx and RGBA).
enum class ChannelOrder {
  bgrx,  ///< blue, green, red, then the dropped byte
  rgbx,  ///< red, green, blue, then the dropped byte
};

/// Fills into with width × height pixels read from rows, stride bytes apart,
/// each pixel four bytes: blue, green, red (or red first, by channels), then
/// a byte that is dropped (padding or alpha; the desktop has nothing behind
/// it to blend with). The image's storage is kept when it already has the
/// size, so a capture can refill the same image every scan; nothing needs
/// zeroing first.
void bgrx_to_rgb(const std::uint8_t* rows, int width, int height, std::size_t stride,
                 RowOrder order, Image& into, ChannelOrder channels = ChannelOrder::bgrx);

}  // namespace orbitkeeper
