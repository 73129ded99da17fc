#include "os/linux/wayland_shm_buffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <wayland-client.h>

namespace orbitkeeper {

std::unique_ptr<WaylandShmBuffer> WaylandShmBuffer::create(wl_shm* shm, std::uint32_t format,
                                                           int width, int height, int stride) {
  if (shm == nullptr || width <= 0 || height <= 0 || stride < width * 4) return nullptr;
  std::unique_ptr<WaylandShmBuffer> buffer(new WaylandShmBuffer());
  buffer->format_ = format;
  buffer->width_ = width;
  buffer->height_ = height;
  buffer->stride_ = stride;
  buffer->size_ = static_cast<std::size_t>(stride) * height;
  // A memfd has no name in the file system, so nothing is left behind if
  // the agent dies, and it is freed once both sides have let go of it.
  const int fd = memfd_create("orbitkeeper-capture", MFD_CLOEXEC);
  if (fd < 0) return nullptr;
  if (ftruncate(fd, static_cast<off_t>(buffer->size_)) != 0) {
    close(fd);
    return nullptr;
  }
  void* memory = mmap(nullptr, buffer->size_, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (memory == MAP_FAILED) {
    close(fd);
    return nullptr;
  }
  buffer->memory_ = memory;
  // The compositor holds its own reference to the file once the pool is
  // made, and the buffer keeps the pool's memory alive after the pool goes.
  wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<std::int32_t>(buffer->size_));
  buffer->buffer_ = wl_shm_pool_create_buffer(pool, 0, width, height, stride, format);
  wl_shm_pool_destroy(pool);
  close(fd);
  return buffer;
}

WaylandShmBuffer::~WaylandShmBuffer() {
  if (buffer_ != nullptr) wl_buffer_destroy(buffer_);
  if (memory_ != nullptr) munmap(memory_, size_);
}

}  // namespace orbitkeeper
