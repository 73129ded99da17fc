#include "os/linux/screen_portal_pipewire.h"

#include <exception>

#include "common/paths.h"
#include "common/platform.h"
#include "os/linux/pipewire_frames.h"
#include "os/linux/screencast_token_file.h"

namespace orbitkeeper {

PortalPipewireScreenSource::PortalPipewireScreenSource(LogFn log) : log_(std::move(log)) {
  // Without a kept grant the dialog waits for the first scan, which comes
  // once the person is logged in and the screens are needed.
  if (read_restore_token(screencast_token_path())) {
    std::lock_guard<std::mutex> lock(mutex_);
    start_setup();
  }
}

PortalPipewireScreenSource::~PortalPipewireScreenSource() {
  stopping_ = true;
  if (setup_.joinable()) setup_.join();
}

ScreenGrab PortalPipewireScreenSource::grab_displays(std::vector<Image> spare) {
  std::lock_guard<std::mutex> lock(mutex_);
  start_setup();
  if (frames_) return frames_->read(std::move(spare));
  ScreenGrab grab;
  grab.status = ScreenGrab::Outcome::unavailable;
  grab.failure = unavailable_;
  return grab;
}

void PortalPipewireScreenSource::start_setup() {
  if (started_) return;
  started_ = true;
  unavailable_ = "waiting for the screen-sharing grant";
  setup_ = std::thread([this] { set_up(); });
}

void PortalPipewireScreenSource::set_up() {
  set_current_thread_name("screen-grant");
  const std::optional<std::string> token = read_restore_token(screencast_token_path());
  bool told = false;
  ScreenCastSetup setup = portal_.set_up(
      token, [this] { return stopping_.load(); },
      [this, &told] {
        if (told) return;
        told = true;
        log_("screen sharing: waiting for permission. In the desktop's screen-sharing dialog, "
             "choose every screen and allow Orbitkeeper to share them (and let the desktop "
             "remember the choice if it asks): the choice is kept, so this is asked only once.");
      });
  if (setup.results.restore_token) {
    // Each grant's token replaces the one before: the portal may issue a new
    // one at every start and let the old one lapse.
    try {
      ensure_state_dir();
      write_restore_token(screencast_token_path(), *setup.results.restore_token);
    } catch (const std::exception& error) {
      log_(std::string("screen sharing: cannot keep the grant for the next start: ") + error.what());
    }
  }

  std::string failure = setup.failure;
  std::unique_ptr<PipewireFrames> frames;
  if (setup.outcome == ScreenCastSetup::Outcome::granted) {
    frames = PipewireFrames::open(setup.pipewire_fd, setup.results.streams, failure);
  }
  std::lock_guard<std::mutex> lock(mutex_);
  if (frames) {
    frames_ = std::move(frames);
    log_("screen sharing: granted for " + std::to_string(setup.results.streams.size()) +
         (setup.results.streams.size() == 1 ? " monitor" : " monitors") +
         (token ? " (the kept grant)" : "") + ".");
    return;
  }
  if (setup.outcome == ScreenCastSetup::Outcome::refused) {
    // Asked again only at the next start: a dialog that comes back on its own
    // while the person works would press them for what they just declined, and
    // the service hears of the lost capture from the scan loop meanwhile.
    unavailable_ = "screen sharing was refused; asked again when the agent next starts";
    log_("screen sharing: refused (" + failure + "), so the screens are not scanned. The next "
         "start of Orbitkeeper asks again: allow it then in the screen-sharing dialog, for every "
         "screen.");
    return;
  }
  if (stopping_) return;
  unavailable_ = "screen sharing is unavailable: " + failure;
  log_("screen sharing: unavailable (" + failure + "), so the screens are not scanned. A Wayland "
       "desktop shares them through xdg-desktop-portal with its desktop's backend "
       "(xdg-desktop-portal-gnome or -kde); with it running, the next start of Orbitkeeper asks "
       "for the grant.");
}

}  // namespace orbitkeeper
