#pragma once
// The web-view host on Linux: WebKitGTK 4.1 web views in GTK3 windows, with
// the GTK main loop on the main thread. Built by make_web_view_host, which
// opens the display; see agent/covers/web_view_host.h for the contract.

#include <map>
#include <memory>

#include "agent/covers/web_view_host.h"
#include "agent/covers/web_view_delivery.h"

namespace orbitkeeper {

class GtkWebViewHost final : public WebViewHost {
 public:
  /// GTK must already be initialised on the calling thread (the main one).
  explicit GtkWebViewHost(LogFn log);
  /// Destroys the windows still open. Call on the main thread after run.
  ~GtkWebViewHost() override;

  std::optional<std::vector<DisplayInfo>> displays() override;
  WindowResult create_cover_window(const CoverWindowRequest& request) override;
  void close_window(WindowId window) override;
  void evaluate_js(WindowId window, const std::string& js) override;
  void run(std::function<void()> worker) override;

  /// One open window's toolkit objects and callbacks. Touched on the GTK
  /// thread only.
  struct Window;

 private:
  friend struct GtkWindowSignals;
  WindowResult create_on_gtk_thread(const CoverWindowRequest& request);
  void forget(WindowId window);

  const LogFn log_;
  std::map<WindowId, std::unique_ptr<Window>> windows_;  // GTK thread only
  WindowId last_window_ = 0;                              // GTK thread only
  WebViewDelivery delivery_;
};

}  // namespace orbitkeeper
