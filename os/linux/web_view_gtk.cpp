#include "os/linux/web_view_gtk.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <exception>
#include <set>
#include <thread>

#include "agent/covers/page_restart_backoff.h"
#include "agent/covers/shield_bridge.h"
#include "common/paths.h"
#include "common/platform.h"
#include "os/linux/cover_placement_gtk.h"
#include "os/linux/gtk_main_thread.h"
#include "os/linux/output_names_wayland.h"
#include "os/linux/page_resource_scheme.h"
#include "os/linux/session_kind.h"

namespace orbitkeeper {

struct GtkWebViewHost::Window {
  GtkWebViewHost* host = nullptr;
  WindowId id = 0;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  WebKitUserContentManager* manager = nullptr;  // one reference held here
  MessageHandler on_message;
  std::function<void(WindowId)> on_closed;
  std::string html;             // the page, loaded again after its process died
  PageRestartBackoff backoff;
  guint restart_source = 0;     // the pending reload after a crash, 0 when none
  bool closing = false;  // close_window is destroying it: not a close from outside
};

// The toolkit's signal handlers; each runs on the GTK thread and hands
// anything that reaches the caller's code to the delivery thread.
struct GtkWindowSignals {
  static void script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    auto* window = static_cast<GtkWebViewHost::Window*>(data);
    if (!window->on_message) return;
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    // A string goes on unchanged, any other value as its JSON text; a value
    // that cannot be encoded is dropped.
    gchar* text = jsc_value_is_string(value) ? jsc_value_to_string(value) : jsc_value_to_json(value, 0);
    if (text == nullptr) return;
    window->host->delivery_.post([handler = window->on_message, message = std::string(text)] {
      handler(message);
    });
    g_free(text);
  }

  // No reload, back or inspector on a cover.
  static gboolean context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                               gpointer) {
    return TRUE;
  }

  // The page is the one loaded and stays so: a link, a dropped file or URL,
  // or a script cannot navigate a cover away, nor open another window.
  static gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                WebKitPolicyDecisionType type, gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
      WebKitNavigationAction* action =
          webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      // load_html without a base address loads the page as about:blank.
      if (uri != nullptr && std::string(uri) == "about:blank") return FALSE;
    } else if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      return FALSE;
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }

  // A page whose process died leaves the window in its background colour,
  // still covering; the page comes back in a fresh process after a wait that
  // grows while it keeps dying, so a page or engine fault that recurs cannot
  // spin the machine.
  static void web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
    auto* window = static_cast<GtkWebViewHost::Window*>(data);
    if (window->restart_source != 0) return;
    const double delay = window->backoff.delay_after_crash(static_cast<double>(g_get_monotonic_time()) / 1e6);
    if (window->host->log_) {
      window->host->log_("cover: page process ended; reloading its page in " +
                         std::to_string(static_cast<int>(delay)) + " s");
    }
    window->restart_source = g_timeout_add(static_cast<guint>(delay * 1000), reload_page, window);
  }

  static gboolean reload_page(gpointer data) {
    auto* window = static_cast<GtkWebViewHost::Window*>(data);
    window->restart_source = 0;
    webkit_web_view_load_html(window->view, window->html.c_str(), nullptr);
    return G_SOURCE_REMOVE;
  }

  // Every way a window goes ends here: close_window, the window manager's
  // close (delete-event's default destroys), or a dead page process.
  static void destroyed(GtkWidget*, gpointer data) {
    auto* window = static_cast<GtkWebViewHost::Window*>(data);
    if (window->restart_source != 0) g_source_remove(window->restart_source);
    g_signal_handlers_disconnect_by_data(window->manager, window);
    g_signal_handlers_disconnect_by_data(window->view, window);
    g_object_unref(window->manager);
    if (!window->closing && window->on_closed) {
      window->host->delivery_.post([on_closed = window->on_closed, id = window->id] { on_closed(id); });
    }
    window->host->forget(window->id);  // frees window
  }
};

namespace {

// Paints the window and its web view in the page's background colour before
// the page's first frame: a cover shows its own black, never a white flash,
// when it first appears, when a display change replaces it, and while a dead
// page is brought back. A colour that does not parse paints black.
void paint_background(GtkWidget* window, WebKitWebView* view, const std::string& colour) {
  GdkRGBA rgba{0, 0, 0, 1};
  if (!gdk_rgba_parse(&rgba, colour.c_str())) rgba = GdkRGBA{0, 0, 0, 1};
  rgba.alpha = 1;  // an opaque cover; WebKit takes no translucent colour without a compositor
  webkit_web_view_set_background_color(view, &rgba);
  gchar* css_colour = gdk_rgba_to_string(&rgba);
  const std::string css = std::string("window { background-color: ") + css_colour + "; }";
  g_free(css_colour);
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(provider),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(provider);
}

// Painted on the CPU the engine blurs nothing behind a panel, so the page
// styles its panels for that; the class is on the document element before
// the page's own first script runs and before anything is painted.
void mark_no_backdrop(WebKitUserContentManager* manager) {
  static const char* const MARK = R"js((function () {
  var d = document;
  function mark() { d.documentElement.classList.add('kp-no-backdrop'); }
  if (d.documentElement) { mark(); return; }
  new MutationObserver(function (records, observer) {
    if (!d.documentElement) return;
    observer.disconnect();
    mark();
  }).observe(d, {childList: true});
})();)js";
  WebKitUserScript* script =
      webkit_user_script_new(MARK, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                             nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

}  // namespace

GtkWebViewHost::GtkWebViewHost(LogFn log, std::filesystem::path fonts_dir, double context_linger_seconds)
    : log_(std::move(log)),
      fonts_dir_(std::move(fonts_dir)),
      context_linger_seconds_(context_linger_seconds),
      layering_(cover_layering_of_display()),
      delivery_("webview-events", log_) {
  if (log_) log_(describe_cover_layering(layering_));
}

GtkWebViewHost::~GtkWebViewHost() {
  while (!windows_.empty()) {
    Window* window = windows_.begin()->second.get();
    window->closing = true;
    gtk_widget_destroy(window->window);
  }
  release_context();
}

WebKitWebView* GtkWebViewHost::new_web_view(WebKitUserContentManager* manager, CoverPainting painting) {
  if (release_source_ != 0) {
    g_source_remove(release_source_);
    release_source_ = 0;
  }
  if (context_ == nullptr) {
    // A context of our own with nothing kept on disk: letting it go ends its
    // network process too, which the default context would keep for the
    // agent's whole life.
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
    context_ = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    register_page_resource_scheme(context_, fonts_dir_, log_);
    settings_ = webkit_settings_new();
  }
  // Every request of a run asks for the same painting (it is decided once),
  // so the views sharing these settings never change path under a page.
  webkit_settings_set_hardware_acceleration_policy(settings_, painting == CoverPainting::gpu
                                                                  ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS
                                                                  : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  // Every window of a raise (one per display) shares one page process.
  WebKitWebView* related = windows_.empty() ? nullptr : windows_.begin()->second->view;
  gpointer view = related != nullptr
                      ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "user-content-manager",
                                     manager, "settings", settings_, nullptr)
                      : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager",
                                     manager, "settings", settings_, nullptr);
  return WEBKIT_WEB_VIEW(view);
}

void GtkWebViewHost::release_context_later() {
  if (context_ == nullptr || release_source_ != 0) return;
  release_source_ = g_timeout_add(static_cast<guint>(context_linger_seconds_ * 1000), [](gpointer data) {
    auto* host = static_cast<GtkWebViewHost*>(data);
    host->release_source_ = 0;
    if (host->windows_.empty()) host->release_context();
    return G_SOURCE_REMOVE;
  }, this);
}

void GtkWebViewHost::release_context() {
  if (release_source_ != 0) g_source_remove(release_source_);
  release_source_ = 0;
  if (settings_ != nullptr) g_object_unref(settings_);
  if (context_ != nullptr) g_object_unref(context_);
  settings_ = nullptr;
  context_ = nullptr;
}

std::optional<std::vector<DisplayInfo>> GtkWebViewHost::displays() {
  std::optional<std::vector<DisplayInfo>> listed;
  call_on_gtk_thread([&] {
    GdkDisplay* gdk = gdk_display_get_default();
    if (gdk == nullptr) return;
    std::vector<DisplayInfo> found;
    std::multiset<std::string> names;
    for (int i = 0; i < gdk_display_get_n_monitors(gdk); ++i) {
      GdkMonitor* monitor = gdk_display_get_monitor(gdk, i);
      GdkRectangle area;
      gdk_monitor_get_geometry(monitor, &area);
      // Logical pixels on both backends. GTK 3 knows only whole scales: under
      // a fractional one a Wayland compositor reports the next whole number,
      // and the display's native size is then overstated.
      DisplayInfo display{area.x, area.y, area.width, area.height,
                          static_cast<double>(gdk_monitor_get_scale_factor(monitor)), ""};
      // On X11 the model is the RandR monitor's name, the connector ("DP-1").
      // On Wayland it is the monitor's model ("headless" for each of sway's
      // headless outputs), and the connector is asked of the compositor.
      if (const char* model = gdk_monitor_get_model(monitor)) display.device_name = model;
      if (std::string connector = wayland_output_name(monitor); !connector.empty()) {
        display.device_name = std::move(connector);
      }
      names.insert(display.device_name);
      found.push_back(display);
    }
    // A name two displays share identifies neither: they fall back to their
    // geometry rather than one of them going uncovered.
    for (DisplayInfo& display : found) {
      if (names.count(display.device_name) > 1) display.device_name.clear();
    }
    listed = std::move(found);
  });
  return listed;
}

WindowResult GtkWebViewHost::create_cover_window(const CoverWindowRequest& request) {
  WindowResult result{0, "the GTK main loop is not running"};
  call_on_gtk_thread([&] { result = create_on_gtk_thread(request); });
  return result;
}

WindowResult GtkWebViewHost::create_on_gtk_thread(const CoverWindowRequest& request) {
  auto owned = std::make_unique<Window>();
  Window* window = owned.get();
  window->host = this;
  window->id = ++last_window_;
  window->on_message = request.on_message;
  window->on_closed = request.on_closed;
  window->html = request.html;

  window->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* gtk_window = GTK_WINDOW(window->window);
  gtk_window_set_title(gtk_window, request.title.c_str());
  gtk_window_set_decorated(gtk_window, FALSE);
  // The hints below are X11's; Wayland has none of them, and a layer surface
  // is above, on every workspace and out of the switcher by its nature.
  gtk_window_set_keep_above(gtk_window, TRUE);
  if (!request.placement) {
    gtk_window_set_skip_taskbar_hint(gtk_window, TRUE);
    gtk_window_set_skip_pager_hint(gtk_window, TRUE);
  }
  // On every workspace: switching to another one must not leave the cover behind.
  gtk_window_stick(gtk_window);

  // Connected before the handler is registered, so no message can be missed;
  // the handler is in place before the page's first script runs.
  window->manager = webkit_user_content_manager_new();
  g_signal_connect(window->manager, (std::string("script-message-received::") + BRIDGE_NAME).c_str(),
                   G_CALLBACK(GtkWindowSignals::script_message), window);
  if (!webkit_user_content_manager_register_script_message_handler(window->manager, BRIDGE_NAME)) {
    g_object_unref(window->manager);
    gtk_widget_destroy(window->window);
    return {0, "the page bridge could not be registered"};
  }
  if (request.painting == CoverPainting::cpu) mark_no_backdrop(window->manager);
  window->view = new_web_view(window->manager, request.painting);
  g_signal_connect(window->view, "context-menu", G_CALLBACK(GtkWindowSignals::context_menu), window);
  g_signal_connect(window->view, "decide-policy", G_CALLBACK(GtkWindowSignals::decide_policy), window);
  g_signal_connect(window->view, "web-process-terminated",
                   G_CALLBACK(GtkWindowSignals::web_process_terminated), window);
  paint_background(window->window, window->view, request.background);
  gtk_container_add(GTK_CONTAINER(window->window), GTK_WIDGET(window->view));
  g_signal_connect(window->window, "destroy", G_CALLBACK(GtkWindowSignals::destroyed), window);

  const bool present = place_cover_window(gtk_window, request, layering_);
  webkit_web_view_load_html(window->view, window->html.c_str(), nullptr);
  windows_[window->id] = std::move(owned);
  gtk_widget_show_all(window->window);
  if (present) gtk_window_present(gtk_window);
  return {window->id, ""};
}

void GtkWebViewHost::forget(WindowId window) {
  windows_.erase(window);
  if (windows_.empty()) release_context_later();
}

void GtkWebViewHost::close_window(WindowId window) {
  call_on_gtk_thread([&] {
    const auto it = windows_.find(window);
    if (it == windows_.end()) return;
    it->second->closing = true;
    gtk_widget_destroy(it->second->window);
  });
}

void GtkWebViewHost::evaluate_js(WindowId window, const std::string& js) {
  post_to_gtk_thread([this, window, js] {
    const auto it = windows_.find(window);
    if (it == windows_.end()) return;
    webkit_web_view_evaluate_javascript(it->second->view, js.c_str(), static_cast<gssize>(js.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
  });
}

void GtkWebViewHost::run(std::function<void()> worker) {
  // The application's own window, realised but never shown; covers are
  // separate windows.
  GtkWidget* hidden = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(hidden), "Orbitkeeper");
  gtk_widget_realize(hidden);
  std::thread thread;
  run_gtk_main_loop([&] {
    thread = std::thread([this, &worker] {
      try {
        worker();
      } catch (const std::exception& e) {
        if (log_) log_(std::string("web-view host worker failed: ") + e.what());
      }
      quit_gtk_main_loop();
    });
  });
  if (thread.joinable()) thread.join();
  gtk_widget_destroy(hidden);
}

std::unique_ptr<WebViewHost> make_web_view_host(const LogFn& log, std::string& failure,
                                                const std::function<CoverPainting()>& painting) {
  // GDK's backend follows the session the agent chose, so the covers are
  // windows of the same desktop the sensing reads: under Wayland an XWayland
  // cover would lie below native windows.
  const SessionChoice session = session_of_environment();
  const bool wayland = session.kind == SessionKind::wayland;
  gdk_set_allowed_backends(wayland ? "wayland" : "x11");
  const char* display = std::getenv(wayland ? "WAYLAND_DISPLAY" : "DISPLAY");
  if (!wayland && (display == nullptr || *display == '\0')) {
    failure = "GTK could not open the X display (DISPLAY is not set)";
    return nullptr;
  }
  // GDK probing GL at start (GLX on X11) loads the system's GL driver, which
  // on a machine without a graphics card brings a software rasteriser of
  // some 20 MB into the agent for its whole life. Only pages painted on the
  // GPU need it: the engine shows their frames through GDK's GL.
  const CoverPainting paints = painting ? painting() : CoverPainting::cpu;
  if (paints == CoverPainting::cpu) set_environment_default("GDK_GL", "disable");
  if (!gtk_init_check(nullptr, nullptr)) {
    failure = std::string(wayland ? "GTK could not open the Wayland display "
                                  : "GTK could not open the X display ") +
              display;
    return nullptr;
  }
  mark_gtk_thread();
  return std::make_unique<GtkWebViewHost>(log, resource_path("fonts"));
}

}  // namespace orbitkeeper
