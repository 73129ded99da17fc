// The tray's GTK dialogs under a private X server with openbox, answered the
// way a person would, with keys and the pointer (xdotool): one dialog at a
// time in the order asked, kept above, and each answer handed back to the
// thread that asked. A screenshot of the first dialog is left in
// /tmp/tray_dialog.png.

#include "os/linux/dialogs_gtk.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "os/linux/gtk_main_thread.h"
#include "tests/support/log_capture.h"
#include "tests/support/virtual_display.h"
#include "tests/support/x_tools.h"

namespace orbitkeeper {
namespace {

using testing::run_tool;
using testing::windows_named;
using testing::xwininfo_field;

// The one window so named, once it is shown. A dialog that never shows
// leaves its asker waiting for good: that ends the run, saying so.
std::string dialog_window(const std::string& title) {
  const std::vector<std::string> ids = windows_named(title, 1);
  if (ids.size() != 1) {
    std::fprintf(stderr, "the dialog \"%s\" did not appear\n", title.c_str());
    std::abort();
  }
  return ids[0];
}

// Brings the window to the front with the keyboard focus and types keys there.
void keys(const std::string& window, const std::vector<std::string>& names) {
  std::vector<std::string> argv = {"xdotool", "windowactivate", "--sync", window, "key", "--clearmodifiers"};
  argv.insert(argv.end(), names.begin(), names.end());
  run_tool(argv);
}

// Clicks the button in the window's bottom-right corner (the accent button of
// every dialog), inset by the dialog's margin. xwininfo's corner, not
// xdotool's: under openbox xdotool counts the title bar in twice.
void click_corner_button(const std::string& window, int margin) {
  const std::string info = run_tool({"xwininfo", "-id", window});
  const int x = xwininfo_field(info, "Absolute upper-left X") + xwininfo_field(info, "Width") - margin - 10;
  const int y = xwininfo_field(info, "Absolute upper-left Y") + xwininfo_field(info, "Height") - margin - 10;
  run_tool({"xdotool", "windowactivate", "--sync", window, "mousemove", "--sync", std::to_string(x),
            std::to_string(y), "click", "1"});
}

// The dialog's answer. A dialog that was never answered would keep the test
// (and the asking thread) waiting for good: that ends the run, saying so.
template <typename T>
T await(std::future<T>& answer) {
  if (answer.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
    std::fprintf(stderr, "a dialog was not answered within 30 s\n");
    std::abort();
  }
  return answer.get();
}

template <typename T>
bool still_waiting(std::future<T>& answer) {
  return answer.wait_for(std::chrono::milliseconds(0)) == std::future_status::timeout;
}

TEST(GtkDialogHost, DialogsTakeTurnsStayAboveAndAnswerTheAsker) {
  testing::VirtualDisplay xvfb(testing::VirtualDisplay::Server::xvfb, {{1280, 800}},
                               testing::VirtualDisplay::WindowManager::openbox);
  if (xvfb.unavailable()) GTEST_SKIP() << xvfb.failure();
  ASSERT_FALSE(xvfb.name().empty()) << xvfb.failure();
  setenv("DISPLAY", xvfb.name().c_str(), 1);
  setenv("NO_AT_BRIDGE", "1", 1);
  gdk_set_allowed_backends("x11");
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  mark_gtk_thread();

  testing::LogCapture log;
  GtkDialogHost host(log.writer());
  // The asking side, on its own thread as the tray's actions are; GTK's
  // loop keeps the main thread.
  auto ask = [&] {
      // Two actions ask at once: the second dialog waits for the first.
      auto first = std::async(std::launch::async, [&] { return host.ask_confirm("First", "Go ahead?", "Go"); });
      const std::string first_window = dialog_window("First");
      TextPrompt naming{"Second", "Name it.", {{"Name", "draft", false}}};
      auto second = std::async(std::launch::async, [&] { return host.build_text_prompt(naming); });
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      EXPECT_TRUE(windows_named("Second", 0).empty()) << "a second dialog opened over the first";
      EXPECT_TRUE(still_waiting(second));
      EXPECT_NE(run_tool({"xprop", "-id", first_window, "_NET_WM_STATE"}).find("_NET_WM_STATE_ABOVE"),
                std::string::npos);
      run_tool({"import", "-window", "root", "/tmp/tray_dialog.png"});

      // The confirming button has the focus: Return says yes.
      keys(first_window, {"Return"});
      EXPECT_TRUE(await(first));
      // Then the waiting prompt: its field starts with its default text, and
      // Return in a one-line entry submits what was typed.
      const std::string second_window = dialog_window("Second");
      keys(second_window, {"ctrl+a", "N", "o", "t", "e", "s", "Return"});
      const PromptAnswer named = await(second);
      ASSERT_TRUE(named.has_value());
      EXPECT_EQ(*named, (std::map<std::string, std::string>{{"Name", "Notes"}}));

      // The focus moved back to "Cancel" and that pressed: no.
      auto declined = std::async(std::launch::async, [&] { return host.ask_confirm("Third", "Really?", "Yes"); });
      const std::string third_window = dialog_window("Third");
      keys(third_window, {"shift+Tab", "space"});
      EXPECT_FALSE(await(declined));

      // The mission prompt: Return in the description starts a new line, the
      // untouched drop-down gives two hours, and a click on Start submits.
      auto mission = std::async(std::launch::async, [&] { return prompt_mission(host); });
      const std::string mission_window = dialog_window("Start a Mission");
      run_tool({"xdotool", "windowactivate", "--sync", mission_window});
      run_tool({"xdotool", "type", "--delay", "20", "Writing the report"});
      keys(mission_window, {"Return"});
      run_tool({"xdotool", "type", "--delay", "20", "then reading"});
      EXPECT_TRUE(still_waiting(mission)) << "Return in the description submitted the prompt";
      click_corner_button(mission_window, 14);
      const std::optional<MissionRequest> asked = await(mission);
      ASSERT_TRUE(asked.has_value());
      EXPECT_EQ(asked->description, "Writing the report\nthen reading");
      EXPECT_EQ(asked->seconds, 7200);

      // Closed with the window manager's close (Alt+F4 in openbox): a cancel.
      auto closed = std::async(std::launch::async, [&] { return prompt_mission(host); });
      const std::string closed_window = dialog_window("Start a Mission");
      keys(closed_window, {"alt+F4"});
      EXPECT_FALSE(await(closed).has_value());

      // A click on the information dialog's OK closes it.
      auto info = std::async(std::launch::async, [&] { host.show_info("Locked", "Not now."); });
      const std::string info_window = dialog_window("Locked");
      click_corner_button(info_window, 16);
      await(info);
  };
  std::thread asker;
  run_gtk_main_loop([&] {
    asker = std::thread([&] {
      ask();  // returns early on a failed ASSERT; the loop ends either way
      quit_gtk_main_loop();
    });
  });
  asker.join();
  EXPECT_EQ(log.count_containing("tray: dialog"), 0) << "a dialog failed or the theme did not load";
}

}  // namespace
}  // namespace orbitkeeper
