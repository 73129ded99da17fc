#pragma once
// The web-view host on Linux: WebKitGTK 4.1 web views in GTK3 windows, with
// the GTK main loop on the main thread. Built by make_web_view_host, which
// opens the display; see agent/covers/web_view_host.h for the contract.

#include <filesystem>
#include <map>
#include <memory>

#include "agent/covers/web_view_host.h"
#include "agent/covers/web_view_delivery.h"
#include "os/linux/cover_placement_gtk.h"

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitSettings WebKitSettings;
typedef struct _WebKitUserContentManager WebKitUserContentManager;
typedef struct _WebKitWebView WebKitWebView;

namespace orbitkeeper {

/// How long the web engine's context, and with it its network process, stays
/// after the last window went, so a cover that follows soon after does not
/// wait for the engine to start again.
inline constexpr double WEB_CONTEXT_LINGER_SECONDS = 60;

class GtkWebViewHost final : public WebViewHost {
 public:
  /// GTK must already be initialised on the calling thread (the main one).
  /// Pages load their faces from fonts_dir. The web engine starts with the
  /// first window and is let go context_linger_seconds after the last one.
  GtkWebViewHost(LogFn log, std::filesystem::path fonts_dir,
                 double context_linger_seconds = WEB_CONTEXT_LINGER_SECONDS);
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
  /// A web view for a new window, in the engine's context (started here when
  /// it is not running) and sharing the page process of the windows already
  /// up, painting as asked. GTK thread only.
  WebKitWebView* new_web_view(WebKitUserContentManager* manager, CoverPainting painting);
  /// Lets the context go once no window has used it for the linger time.
  void release_context_later();
  void release_context();


  const LogFn log_;
  std::map<WindowId, std::unique_ptr<Window>> windows_;  // GTK thread only
  WindowId last_window_ = 0;                              // GTK thread only
  const std::filesystem::path fonts_dir_;
  const double context_linger_seconds_;
  const CoverLayering layering_;
  WebKitWebContext* context_ = nullptr;  // GTK thread only; null while no engine runs
  WebKitSettings* settings_ = nullptr;   // GTK thread only; with context_
  unsigned release_source_ = 0;          // GTK thread only; the pending release, 0 when none
  WebViewDelivery delivery_;
};

/// Opens the system's web-view host on the calling thread, which must be the
/// main thread that later calls run. Answers nullptr with failure set to one
/// line saying why when no display can be opened or the engine is missing;
/// the agent then runs headless. painting is asked once a display is named,
/// before the toolkit starts (empty: pages paint on the CPU): the engine's
/// GPU path needs the toolkit's own GL, which can only be switched on or off
/// as it starts, and which otherwise stays off, since loading the GL driver
/// costs the agent tens of megabytes for its whole life.
std::unique_ptr<WebViewHost> make_web_view_host(const LogFn& log, std::string& failure,
                                                const std::function<CoverPainting()>& painting = {});

}  // namespace orbitkeeper
