#pragma once
// The window in front on wlroots compositors, from wlr-foreign-toplevel-
// management: the compositor tells every change of every toplevel window, and
// the activated one is the window in front.

#include <list>
#include <memory>
#include <mutex>
#include <string>

#include "agent/sensing/foreground_source.h"
#include "common/log.h"

struct zwlr_foreign_toplevel_manager_v1;
struct zwlr_foreign_toplevel_handle_v1;

namespace orbitkeeper {

class WaylandDisplay;

class WlrToplevelForegroundSource final : public ForegroundSource {
 public:
  explicit WlrToplevelForegroundSource(LogFn log);
  ~WlrToplevelForegroundSource() override;
  FrontWindow front_context() override;

  /// One toplevel window as last described. The protocol sends a window's
  /// changes one property at a time and closes the batch with done; only
  /// then are they applied, so a title is never paired with another
  /// window's application.
  struct Toplevel {
    WlrToplevelForegroundSource* owner = nullptr;
    zwlr_foreign_toplevel_handle_v1* handle = nullptr;
    std::string app_id, title;
    bool activated = false;
    std::string pending_app_id, pending_title;
    bool pending_activated = false;
  };

 private:
  static void on_toplevel(void* data, zwlr_foreign_toplevel_manager_v1* manager,
                          zwlr_foreign_toplevel_handle_v1* handle);
  static void on_finished(void* data, zwlr_foreign_toplevel_manager_v1* manager);
  static void on_closed(void* data, zwlr_foreign_toplevel_handle_v1* handle);
  void disconnect();
  void report_once(const std::string& why);

  LogFn log_;
  std::mutex mutex_;
  std::unique_ptr<WaylandDisplay> display_;
  zwlr_foreign_toplevel_manager_v1* manager_ = nullptr;
  std::list<Toplevel> toplevels_;  // a list: listeners hold pointers into it
  bool reported_ = false;
};

}  // namespace orbitkeeper
