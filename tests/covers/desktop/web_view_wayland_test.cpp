// The real GTK web-view host on a headless Wayland desktop, run inside it by
// web_view_wayland.sh (one process per test: GTK opens its display once).
//
// Sway offers wlr-layer-shell: each cover lies on the overlay layer of its
// own output, filling it exactly and staying above a focused, even
// full-screen, native window (foot); a card lies in the first output's
// corner. Sway's outputs are read back with grim.
//
// Mutter offers no layer shell and no screen copy: each cover is a
// full-screen window. What is checked is what the compositor itself told
// the window: that it is full screen (its configure), at which size, and on
// which output its surface entered. It does not show that nothing lies
// above it, which on GNOME a person can bring about by switching windows.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "agent/covers/pages/overlay_page.h"
#include "agent/covers/shield.h"
#include "common/platform.h"
#include "os/linux/gtk_main_thread.h"
#include "os/linux/web_view_gtk.h"
#include "tests/support/image_colours.h"
#include "tests/support/log_capture.h"

namespace orbitkeeper {
namespace {

using testing::Colours;
using testing::colours_of;
using ::testing::Test;

// The layout wayland_session.sh makes: two outputs of different sizes,
// named by their connectors.
const std::vector<DisplayInfo> OUTPUTS = {{0, 0, 1280, 720, 1.0, "HEADLESS-1"},
                                          {1280, 0, 1024, 768, 1.0, "HEADLESS-2"}};
// The same with the second output at scale 2: half its native size in
// logical pixels.
const std::vector<DisplayInfo> SCALED_OUTPUTS = {{0, 0, 1280, 720, 1.0, "HEADLESS-1"},
                                                 {1280, 0, 512, 384, 2.0, "HEADLESS-2"}};
const char* const SWAY_OUTPUTS[] = {"HEADLESS-1", "HEADLESS-2"};

// A page of one colour that says when its first frames are painted, and
// what is typed into its field, which holds the keyboard focus of the page
// and shows nothing.
std::string solid_page(const std::string& colour) {
  return "<!doctype html><html><body style=\"margin:0;background:" + colour +
         "\"><input id=\"field\" autofocus style=\"position:absolute;opacity:0\"><script>"
         "const post = (m) => window.webkit.messageHandlers.orbitkeeper.postMessage(m);"
         "document.getElementById('field').addEventListener('input',"
         "  (e) => post('typed ' + e.target.value));"
         "requestAnimationFrame(() => requestAnimationFrame(() => post('painted')));"
         "</script></body></html>";
}

class PageNews {
 public:
  MessageHandler handler() {
    return [this](const std::string& message) {
      std::lock_guard<std::mutex> lock(mutex_);
      if (message == "painted") ++painted_;
      if (message.rfind("typed ", 0) == 0) typed_ = message.substr(6);
      arrived_.notify_all();
    };
  }
  /// Waits (at most 30 s) until count pages have painted; answers how many did.
  int wait_painted(int count) {
    std::unique_lock<std::mutex> lock(mutex_);
    arrived_.wait_for(lock, std::chrono::seconds(30), [&] { return painted_ >= count; });
    return painted_;
  }
  /// What a page's field holds, once it holds the text (at most 10 s).
  std::string wait_typed(const std::string& text) {
    std::unique_lock<std::mutex> lock(mutex_);
    arrived_.wait_for(lock, std::chrono::seconds(10), [&] { return typed_ == text; });
    return typed_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  int painted_ = 0;
  std::string typed_;
};

// Types on the seat's keyboard, one wtype makes for the while. The pause
// lets the clients see the new keyboard before its first key.
void type_keys(const std::vector<std::string>& keys) {
  std::vector<std::string> argv = {"wtype", "-s", "300"};
  argv.insert(argv.end(), keys.begin(), keys.end());
  run_process(argv, 20);
}

// Every line the terminal has read, polled until it is the text (at most
// 10 s).
std::string terminal_lines(const std::string& text) {
  const std::filesystem::path file = std::filesystem::path(std::getenv("HOME")) / "typed.txt";
  std::string read;
  for (int i = 0; i < 40; ++i) {
    std::ifstream in(file);
    read.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (read == text) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  return read;
}

std::string run_or_empty(const std::vector<std::string>& argv) {
  const ProcessResult result = run_process(argv, 20);
  return result.ran && result.exit_code == 0 ? result.output : "";
}

using Enough = std::function<bool(const Colours&)>;
const Enough FILLED = [](const Colours& seen) { return seen.share >= 1.0; };
const Enough ABSENT = [](const Colours& seen) { return seen.matching == 0; };

// One output as grim reads it, the colour looked for in the crop (all of
// it when empty), polled until it is enough (at most 10 s), since the
// compositor shows a change a frame or two after the page painted it. The
// picture is kept at png.
Colours output_colours(const std::string& png, const char* output, const std::string& colour,
                       const std::string& crop, const Enough& enough) {
  Colours seen;
  for (int i = 0; i < 40; ++i) {
    std::filesystem::remove(png);
    if (run_process({"grim", "-o", output, png}, 20).exit_code == 0)
      seen = colours_of(png, colour, crop);
    if (enough(seen)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  return seen;
}

std::string shot_path(const std::string& name) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  return std::string(runtime != nullptr ? runtime : "/tmp") + "/" + name;
}

void swaymsg(const std::string& command) {
  run_or_empty({"swaymsg", command});
}

class WaylandCovers : public Test {
 protected:
  void SetUp() override {
    if (std::getenv("WAYLAND_DISPLAY") == nullptr) GTEST_SKIP() << "runs inside a Wayland session";
    setenv("NO_AT_BRIDGE", "1", 1);
    std::string failure;
    host_ = make_web_view_host(log_.writer(), failure);
    ASSERT_NE(host_, nullptr) << failure;
  }

  // Runs the checks with the GTK loop up, as the agent's scan loop would.
  void run(const std::function<void()>& checks) { host_->run(checks); }

  testing::LogCapture log_;
  std::unique_ptr<WebViewHost> host_;
};

TEST_F(WaylandCovers, OnSwayOverlayLayer) {
  EXPECT_EQ(log_.count_containing("overlay layer (wlr-layer-shell"), 1)
      << ::testing::PrintToString(log_.lines());
  run([&] {
    // Logical pixels, as the compositor lays its outputs out, with each
    // output's scale and its connector's name (both are the same model,
    // "headless", which would name neither).
    EXPECT_EQ(host_->displays(), std::optional<std::vector<DisplayInfo>>(OUTPUTS));
    swaymsg("output HEADLESS-2 scale 2");
    std::optional<std::vector<DisplayInfo>> scaled;
    for (int i = 0; i < 40 && scaled != SCALED_OUTPUTS; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
      scaled = host_->displays();
    }
    EXPECT_EQ(scaled, std::optional<std::vector<DisplayInfo>>(SCALED_OUTPUTS));

    // Before the cover the focused terminal shows on the first output.
    const std::string cover_colour = "#1D2B53";
    EXPECT_EQ(
        output_colours(shot_path("before.png"), SWAY_OUTPUTS[0], cover_colour, "", ABSENT).matching,
        0);

    PageNews painted;
    Shield shield(log_.writer(), host_.get());
    ASSERT_TRUE(shield.present(solid_page("#1d2b53"), painted.handler()));
    ASSERT_EQ(painted.wait_painted(2), 2);
    // Each output whole in the cover's colour, the scaled one in its native
    // pixels too: a cover on the wrong output, or of another output's size,
    // leaves part of one in another colour.
    for (const char* output : SWAY_OUTPUTS) {
      EXPECT_EQ(
          output_colours(shot_path(std::string(output) + ".png"), output, cover_colour, "", FILLED)
              .share,
          1.0)
          << output;
    }
    // The terminal, focused and then full screen, stays under the cover.
    swaymsg("[app_id=foot] focus");
    swaymsg("[app_id=foot] fullscreen enable");
    EXPECT_EQ(
        output_colours(shot_path("focused.png"), SWAY_OUTPUTS[0], cover_colour, "", FILLED).share,
        1.0);
    // The cover holds the keyboard: what is typed reaches its page, not the
    // terminal under it.
    type_keys({"cover"});
    EXPECT_EQ(painted.wait_typed("cover"), "cover");
    shield.dismiss();
    EXPECT_EQ(
        output_colours(shot_path("after.png"), SWAY_OUTPUTS[0], cover_colour, "", ABSENT).matching,
        0);

    // Cards where the agent puts one: the first output's bottom-right
    // corner, 24 px from its right edge and 72 px from its bottom. A warning
    // card leaves the keyboard where it was; one that asks to be typed into
    // takes it as it shows, as on X11 (sway gives an on-demand layer
    // surface the keyboard as it maps). That a click elsewhere takes it back
    // is not seen here: the headless seat has no pointer, and sway's focus
    // command leaves the keyboard with the card.
    struct CardCase {
      bool takes_focus;
      const char* typed;  // then Return
    };
    const CardCase cards[] = {{false, "warned"}, {true, "noted"}};
    std::string terminal_read;  // every line so far; nothing typed while the cover was up
    for (const CardCase& c : cards) {
      SCOPED_TRACE(c.typed);
      PageNews card_news;
      CoverWindowRequest card;
      card.title = "kp_card";
      card.html = solid_page("#7f3fbf");
      card.on_message = card_news.handler();
      card.placement = WindowPlacement{1280 - 460 - 24, 720 - 320 - 72, 460, 320, c.takes_focus};
      const WindowResult made = host_->create_cover_window(card);
      ASSERT_NE(made.window, 0u) << made.failure;
      ASSERT_EQ(card_news.wait_painted(1), 1);
      // Its rectangle is all card, and no card colour lies outside it.
      const std::string card_shot = shot_path(std::string("card-") + c.typed + ".png");
      EXPECT_EQ(
          output_colours(card_shot, SWAY_OUTPUTS[0], "#7F3FBF", "460x320+796+328", FILLED).share,
          1.0);
      EXPECT_EQ(colours_of(card_shot, "#7F3FBF").matching, 460 * 320);

      type_keys({c.typed, "-k", "Return"});
      const std::string card_holds = c.takes_focus ? c.typed : "";
      if (!c.takes_focus) terminal_read += std::string(c.typed) + "\n";
      EXPECT_EQ(card_news.wait_typed(card_holds), card_holds);
      EXPECT_EQ(terminal_lines(terminal_read), terminal_read);
      host_->close_window(made.window);
    }

    // The block cover itself, kept for a person to look at.
    PageNews block_painted;
    Shield block(log_.writer(), host_.get());
    ASSERT_TRUE(block.present(overlay_html("30", {}), block_painted.handler()));
    for (const char* output : SWAY_OUTPUTS) {
      // Mostly the field's black, with stars, glow and text on it once the
      // page has painted over the window's own black (the terminal's text
      // alone has a hundred shades, but no black).
      const Colours shown = output_colours(
          shot_path(std::string("block-") + output + ".png"), output, "#000000", "",
          [](const Colours& seen) { return seen.share > 0.3 && seen.distinct > 100; });
      EXPECT_GT(shown.share, 0.3) << output;
      EXPECT_GT(shown.distinct, 100) << output;
    }
    block.dismiss();
  });
}

// What the compositor told one cover window, read on the GTK thread.
struct CoverState {
  bool full_screen = false;
  int width = 0, height = 0;
  GdkRectangle monitor{};  // the output its surface entered
};

std::vector<CoverState> cover_states() {
  std::vector<CoverState> states;
  call_on_gtk_thread([&] {
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* item = toplevels; item != nullptr; item = item->next) {
      GtkWindow* window = GTK_WINDOW(item->data);
      const std::string title =
          gtk_window_get_title(window) != nullptr ? gtk_window_get_title(window) : "";
      GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
      if (title.rfind("kp_cover_", 0) != 0 || surface == nullptr) continue;
      CoverState state;
      state.full_screen = (gdk_window_get_state(surface) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
      state.width = gdk_window_get_width(surface);
      state.height = gdk_window_get_height(surface);
      GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_display_get_default(), surface);
      if (monitor != nullptr) gdk_monitor_get_geometry(monitor, &state.monitor);
      states.push_back(state);
    }
    g_list_free(toplevels);
  });
  return states;
}

// Each cover full screen at its output's size, one on every output.
bool covers_fill(const std::vector<CoverState>& states, const std::vector<DisplayInfo>& displays) {
  if (states.size() != displays.size()) return false;
  for (const DisplayInfo& display : displays) {
    int on_it = 0;
    for (const CoverState& state : states) {
      on_it += state.full_screen && state.monitor.x == display.x && state.monitor.y == display.y &&
               state.width == display.width && state.height == display.height;
    }
    if (on_it != 1) return false;
  }
  return true;
}

TEST_F(WaylandCovers, OnMutterFullScreen) {
  EXPECT_EQ(log_.count_containing("offers no layer shell"), 1)
      << ::testing::PrintToString(log_.lines());
  run([&] {
    const std::optional<std::vector<DisplayInfo>> displays = host_->displays();
    ASSERT_TRUE(displays.has_value());
    ASSERT_EQ(displays->size(), 2u);
    EXPECT_EQ(
        (*displays)[0].width * (*displays)[0].height + (*displays)[1].width * (*displays)[1].height,
        1280 * 720 + 1024 * 768);
    // Named by mutter's connectors for its virtual monitors.
    EXPECT_EQ(std::set<std::string>({(*displays)[0].device_name, (*displays)[1].device_name}),
              std::set<std::string>({"Meta-0", "Meta-1"}));

    PageNews painted;
    Shield shield(log_.writer(), host_.get());
    ASSERT_TRUE(shield.present(solid_page("#1d2b53"), painted.handler()));
    ASSERT_EQ(painted.wait_painted(2), 2);
    std::vector<CoverState> states = cover_states();
    for (int i = 0; i < 40 && !covers_fill(states, *displays); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
      states = cover_states();
    }
    EXPECT_TRUE(covers_fill(states, *displays));
    for (const CoverState& state : states) {
      EXPECT_TRUE(state.full_screen);
      EXPECT_EQ(state.width, state.monitor.width);
      EXPECT_EQ(state.height, state.monitor.height);
    }
    shield.dismiss();
  });
}

}  // namespace
}  // namespace orbitkeeper
