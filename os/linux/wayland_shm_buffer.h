#pragma once
// One wl_shm buffer in a memfd mapped on both sides, which the compositor
// copies an output's pixels into, so a grab costs no copy through the socket.

#include <cstddef>
#include <cstdint>
#include <memory>

struct wl_buffer;
struct wl_shm;

namespace orbitkeeper {

class WaylandShmBuffer {
 public:
  /// A buffer of height rows of stride bytes in that wl_shm format; nullptr
  /// when the memory cannot be had.
  static std::unique_ptr<WaylandShmBuffer> create(wl_shm* shm, std::uint32_t format, int width,
                                                  int height, int stride);
  ~WaylandShmBuffer();
  WaylandShmBuffer(const WaylandShmBuffer&) = delete;
  WaylandShmBuffer& operator=(const WaylandShmBuffer&) = delete;

  /// True when a copy described by these values fits this buffer as it is.
  bool fits(std::uint32_t format, int width, int height, int stride) const {
    return format == format_ && width == width_ && height == height_ && stride == stride_;
  }

  wl_buffer* buffer() const { return buffer_; }
  /// The mapped pixels: height rows of stride bytes.
  const std::uint8_t* rows() const { return static_cast<const std::uint8_t*>(memory_); }

 private:
  WaylandShmBuffer() = default;
  std::uint32_t format_ = 0;
  int width_ = 0;
  int height_ = 0;
  int stride_ = 0;
  std::size_t size_ = 0;
  void* memory_ = nullptr;
  wl_buffer* buffer_ = nullptr;
};

}  // namespace orbitkeeper
