#include "os/linux/pipewire_frames.h"

#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>
#include <unistd.h>

#include "agent/sensing/bgrx_pixels.h"

namespace orbitkeeper {

struct PipewireFrames::Stream {
  PortalStream place;
  pw_stream* stream = nullptr;
  spa_hook listener{};
  spa_video_info_raw format{};
  bool has_format = false;
  // The newest frame, held back from the producer until a newer one comes,
  // so a scan always finds one however long the screen stays unchanged.
  pw_buffer* newest = nullptr;
  // Why the stream ended, once it has; the grant is gone then.
  std::string ended;
};

namespace {

using Stream = PipewireFrames::Stream;

// Shared memory only: the frames are read on the CPU, and a compositor that
// is offered no modifiers hands out plain memory rather than GPU buffers.
constexpr int SHARED_MEMORY_TYPES = (1 << SPA_DATA_MemFd) | (1 << SPA_DATA_MemPtr);

bool holds_a_frame(const pw_buffer* buffer) {
  const spa_buffer* b = buffer->buffer;
  if (b->n_datas < 1 || b->datas[0].data == nullptr || b->datas[0].chunk == nullptr) return false;
  const spa_chunk* chunk = b->datas[0].chunk;
  return chunk->size > 0 && (chunk->flags & SPA_CHUNK_FLAG_CORRUPTED) == 0;
}

void on_state_changed(void* data, pw_stream_state old, pw_stream_state state, const char* error) {
  auto* stream = static_cast<Stream*>(data);
  if (state == PW_STREAM_STATE_ERROR) {
    stream->ended = error != nullptr ? error : "stream error";
  } else if (state == PW_STREAM_STATE_UNCONNECTED && old != PW_STREAM_STATE_UNCONNECTED) {
    stream->ended = "the stream was disconnected";
  }
}

void on_param_changed(void* data, uint32_t id, const spa_pod* param) {
  auto* stream = static_cast<Stream*>(data);
  if (id != SPA_PARAM_Format || param == nullptr) return;
  stream->has_format = spa_format_video_raw_parse(param, &stream->format) >= 0;
  if (!stream->has_format) return;
  std::uint8_t space[256];
  spa_pod_builder builder = SPA_POD_BUILDER_INIT(space, sizeof(space));
  const spa_pod* buffers = static_cast<const spa_pod*>(spa_pod_builder_add_object(
      &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_dataType,
      SPA_POD_CHOICE_FLAGS_Int(SHARED_MEMORY_TYPES)));
  pw_stream_update_params(stream->stream, &buffers, 1);
}

void on_remove_buffer(void* data, pw_buffer* buffer) {
  auto* stream = static_cast<Stream*>(data);
  if (stream->newest == buffer) stream->newest = nullptr;
}

void on_process(void* data) {
  auto* stream = static_cast<Stream*>(data);
  // Everything queued up since the last call: the newest whole frame is kept,
  // the rest go straight back to the producer.
  while (pw_buffer* buffer = pw_stream_dequeue_buffer(stream->stream)) {
    if (!holds_a_frame(buffer)) {
      pw_stream_queue_buffer(stream->stream, buffer);
      continue;
    }
    if (stream->newest != nullptr) pw_stream_queue_buffer(stream->stream, stream->newest);
    stream->newest = buffer;
  }
}

pw_stream_events stream_events() {
  pw_stream_events events{};
  events.version = PW_VERSION_STREAM_EVENTS;
  events.state_changed = on_state_changed;
  events.param_changed = on_param_changed;
  events.remove_buffer = on_remove_buffer;
  events.process = on_process;
  return events;
}
const pw_stream_events STREAM_EVENTS = stream_events();

// The four-byte layouts a compositor shares monitors in, at any size.
const spa_pod* wanted_formats(spa_pod_builder& builder) {
  spa_rectangle size{1920, 1080};
  spa_rectangle smallest{1, 1};
  spa_rectangle largest{16384, 16384};
  return static_cast<const spa_pod*>(spa_pod_builder_add_object(
      &builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
      SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw),
      SPA_FORMAT_VIDEO_format,
      SPA_POD_CHOICE_ENUM_Id(5, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx,
                             SPA_VIDEO_FORMAT_BGRA, SPA_VIDEO_FORMAT_RGBx, SPA_VIDEO_FORMAT_RGBA),
      SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&size, &smallest, &largest)));
}

std::optional<ChannelOrder> channel_order(spa_video_format format) {
  switch (format) {
    case SPA_VIDEO_FORMAT_BGRx:
    case SPA_VIDEO_FORMAT_BGRA:
      return ChannelOrder::bgrx;
    case SPA_VIDEO_FORMAT_RGBx:
    case SPA_VIDEO_FORMAT_RGBA:
      return ChannelOrder::rgbx;
    default:
      return std::nullopt;
  }
}

// Copies the stream's newest frame into image; the reason when it cannot.
std::string read_frame(const Stream& stream, Image& image) {
  if (!stream.ended.empty()) return stream.ended;
  const std::optional<ChannelOrder> channels = channel_order(stream.format.format);
  if (!channels) return "the stream's pixel format is not one of those asked for";
  const spa_data& data = stream.newest->buffer->datas[0];
  const int width = static_cast<int>(stream.format.size.width);
  const int height = static_cast<int>(stream.format.size.height);
  const std::int32_t stride = data.chunk->stride != 0 ? data.chunk->stride : width * 4;
  const std::size_t needed = static_cast<std::size_t>(data.chunk->offset) +
                             static_cast<std::size_t>(stride) * (height - 1) + width * 4;
  if (width <= 0 || height <= 0 || stride < width * 4 || needed > data.maxsize) {
    return "the frame is smaller than its format says";
  }
  bgrx_to_rgb(static_cast<const std::uint8_t*>(data.data) + data.chunk->offset, width, height,
              static_cast<std::size_t>(stride), RowOrder::top_down, image, *channels);
  return {};
}

}  // namespace

std::unique_ptr<PipewireFrames> PipewireFrames::open(int fd, const std::vector<PortalStream>& streams,
                                                     std::string& failure) {
  pw_init(nullptr, nullptr);
  std::unique_ptr<PipewireFrames> frames(new PipewireFrames);
  frames->loop_ = pw_thread_loop_new("screen-frames", nullptr);
  if (frames->loop_ != nullptr) {
    frames->context_ = pw_context_new(pw_thread_loop_get_loop(frames->loop_), nullptr, 0);
  }
  if (frames->context_ == nullptr || pw_thread_loop_start(frames->loop_) != 0) {
    close(fd);
    failure = "cannot start a PipeWire loop";
    return nullptr;
  }
  pw_thread_loop_lock(frames->loop_);
  // The core owns the descriptor from here, closing it on failure too.
  frames->core_ = pw_context_connect_fd(frames->context_, fd, nullptr, 0);
  if (frames->core_ == nullptr) failure = "cannot connect to the screen-sharing PipeWire remote";
  for (size_t i = 0; frames->core_ != nullptr && i < streams.size(); ++i) {
    auto stream = std::make_unique<Stream>();
    stream->place = streams[i];
    stream->stream = pw_stream_new(
        frames->core_, "orbitkeeper-screen",
        pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture",
                          PW_KEY_MEDIA_ROLE, "Screen", nullptr));
    if (stream->stream == nullptr) {
      failure = "cannot make a PipeWire stream";
      break;
    }
    pw_stream_add_listener(stream->stream, &stream->listener, &STREAM_EVENTS, stream.get());
    std::uint8_t space[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(space, sizeof(space));
    const spa_pod* formats = wanted_formats(builder);
    const int connected = pw_stream_connect(
        stream->stream, PW_DIRECTION_INPUT, streams[i].node_id,
        static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS),
        &formats, 1);
    frames->streams_.push_back(std::move(stream));
    if (connected < 0) {
      failure = "cannot connect to the stream of monitor " + std::to_string(i + 1);
      break;
    }
  }
  pw_thread_loop_unlock(frames->loop_);
  if (!failure.empty()) return nullptr;
  return frames;
}

PipewireFrames::~PipewireFrames() {
  // With the loop stopped no callback runs while the streams go.
  if (loop_ != nullptr) pw_thread_loop_stop(loop_);
  for (const std::unique_ptr<Stream>& stream : streams_) pw_stream_destroy(stream->stream);
  if (core_ != nullptr) pw_core_disconnect(core_);
  if (context_ != nullptr) pw_context_destroy(context_);
  if (loop_ != nullptr) pw_thread_loop_destroy(loop_);
}

ScreenGrab PipewireFrames::read(std::vector<Image> spare) {
  ScreenGrab grab;
  pw_thread_loop_lock(loop_);
  for (size_t i = 0; i < streams_.size(); ++i) {
    const Stream& stream = *streams_[i];
    const std::string monitor =
        "monitor " + std::to_string(i + 1) + " of " + std::to_string(streams_.size());
    if (stream.ended.empty() && (!stream.has_format || stream.newest == nullptr)) {
      grab.status = ScreenGrab::Outcome::unavailable;
      grab.failure = "no frame has come yet from " + monitor;
      break;
    }
    Image pixels = i < spare.size() ? std::move(spare[i]) : Image{};
    const std::string why = read_frame(stream, pixels);
    if (!why.empty()) {
      grab.status = ScreenGrab::Outcome::failed;
      grab.failure = "reading " + monitor + ": " + why;
      break;
    }
    grab.displays.push_back({stream.place.left, stream.place.top, std::move(pixels)});
    grab.status = ScreenGrab::Outcome::ok;
  }
  pw_thread_loop_unlock(loop_);
  if (grab.status != ScreenGrab::Outcome::ok) grab.displays.clear();
  return grab;
}

}  // namespace orbitkeeper
