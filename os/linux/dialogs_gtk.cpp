#include "os/linux/dialogs_gtk.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <future>
#include <map>
#include <vector>

#include "os/linux/gtk_main_thread.h"

namespace orbitkeeper {

namespace {

const char* const STYLE_CLASS = "orbitkeeper-dialog";

std::string dialog_css() {
  const std::string bg = DIALOG_BG, panel = DIALOG_PANEL, edge = DIALOG_EDGE, ink = DIALOG_INK,
                    muted = DIALOG_MUTED, accent = DIALOG_ACCENT, bright = DIALOG_ACCENT_BRIGHT;
  const std::string w = std::string("window.") + STYLE_CLASS;
  return w + " { background-color: " + bg + "; color: " + ink + "; }\n" +
         w + " label { color: " + ink + "; background-color: transparent; }\n" +
         w + " button { background-image: none; background-color: " + panel + "; color: " + ink +
         "; border: 1px solid " + edge + "; border-radius: 4px; box-shadow: none; text-shadow: none;"
         " padding: 5px 12px; }\n" +
         w + " button label { color: " + ink + "; }\n" +
         w + " button:hover { background-color: #1c1c1c; }\n" +
         w + " button:active { background-color: #0b0b0b; }\n" +
         w + " button:focus { outline-color: " + accent + "; border-color: " + accent + "; }\n" +
         w + " button:disabled label { color: " + muted + "; }\n" +
         w + " button.accent { background-color: " + accent + "; border-color: " + accent + "; }\n" +
         w + " button.accent label { color: #0a0a0a; }\n" +
         w + " button.accent:hover { background-color: " + bright + "; }\n" +
         w + " entry { background-image: none; background-color: " + panel + "; color: " + ink +
         "; caret-color: " + ink + "; border: 1px solid " + edge + "; box-shadow: none; }\n" +
         w + " entry:focus { border-color: " + accent + "; }\n" +
         w + " textview, " + w + " textview text { background-color: " + panel + "; color: " + ink +
         "; caret-color: " + ink + "; }\n" +
         w + " scrolledwindow.box { border: 1px solid " + edge + "; }\n" +
         w + " scrolledwindow.box.focused { border-color: " + accent + "; }\n" +
         w + " combobox button { background-color: " + panel + "; color: " + ink + "; border-color: " + edge +
         "; }\n" +
         w + " combobox arrow { color: " + ink + "; }\n" +
         "menu.orbitkeeper-choices, .orbitkeeper-choices menuitem { background-color: " + panel + "; color: " + ink +
         "; }\n" +
         ".orbitkeeper-choices menuitem:hover { background-color: " + accent + "; color: #0a0a0a; }\n";
}

/// Installs the palette once for the whole screen, scoped to the dialogs' class.
void ensure_theme(const LogFn& log) {
  static bool done = false;
  if (done) return;
  done = true;
  GdkScreen* screen = gdk_screen_get_default();
  GtkCssProvider* provider = gtk_css_provider_new();
  GError* error = nullptr;
  if (screen == nullptr || !gtk_css_provider_load_from_data(provider, dialog_css().c_str(), -1, &error)) {
    if (log) log(std::string("tray: dialog theme unavailable (") + (error ? error->message : "no screen") + ")");
    if (error != nullptr) g_error_free(error);
  } else {
    gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(provider),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  g_object_unref(provider);
}

/// One open dialog: its window, what closes it, and what to collect.
struct Dialog {
  GtkWidget* window = nullptr;
  std::function<void()> finish;
  bool finished = false;
  std::function<void()> on_submit;  // collects the answer before the window goes
};

void on_destroy(GtkWidget*, gpointer data) {
  auto* dialog = static_cast<Dialog*>(data);
  if (!dialog->finished) {
    dialog->finished = true;
    dialog->finish();
  }
  delete dialog;
}

void on_submit_clicked(GtkWidget*, gpointer data) {
  auto* dialog = static_cast<Dialog*>(data);
  if (dialog->on_submit) dialog->on_submit();
  gtk_widget_destroy(dialog->window);
}

void on_close_clicked(GtkWidget*, gpointer data) { gtk_widget_destroy(static_cast<Dialog*>(data)->window); }

Dialog* new_window(const std::string& title, std::function<void()> finish) {
  auto* dialog = new Dialog;
  dialog->finish = std::move(finish);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  dialog->window = window;
  gtk_style_context_add_class(gtk_widget_get_style_context(window), STYLE_CLASS);
  gtk_window_set_title(GTK_WINDOW(window), title.c_str());
  gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
  gtk_window_set_keep_above(GTK_WINDOW(window), TRUE);
  gtk_window_set_type_hint(GTK_WINDOW(window), GDK_WINDOW_TYPE_HINT_DIALOG);
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), dialog);
  return dialog;
}

GtkWidget* message_label(const std::string& message) {
  GtkWidget* label = gtk_label_new(message.c_str());
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_label_set_max_width_chars(GTK_LABEL(label), 1);
  gtk_widget_set_size_request(label, 420, -1);
  return label;
}

GtkWidget* button(const std::string& text, bool accent, GCallback clicked, Dialog* dialog) {
  GtkWidget* b = gtk_button_new_with_label(text.c_str());
  if (accent) gtk_style_context_add_class(gtk_widget_get_style_context(b), "accent");
  g_signal_connect(b, "clicked", clicked, dialog);
  return b;
}

/// Centred across, its middle at a third of the screen's height, never off the top left.
void place_and_show(GtkWidget* window) {
  gtk_widget_show_all(window);
  int width = 0, height = 0;
  gtk_window_get_size(GTK_WINDOW(window), &width, &height);
  GdkRectangle area{0, 0, 0, 0};
  if (GdkDisplay* display = gtk_widget_get_display(window)) {
    if (GdkMonitor* monitor = gdk_display_get_primary_monitor(display) ? gdk_display_get_primary_monitor(display)
                                                                      : gdk_display_get_monitor(display, 0))
      gdk_monitor_get_geometry(monitor, &area);
  }
  gtk_window_move(GTK_WINDOW(window), std::max(0, area.x + (area.width - width) / 2),
                  std::max(0, area.y + area.height / 3 - height / 2));
  gtk_window_present(GTK_WINDOW(window));
}

GtkWidget* button_row(int margin_top) {
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  gtk_widget_set_halign(row, GTK_ALIGN_END);
  gtk_widget_set_margin_top(row, margin_top);
  return row;
}

void focus_border(GtkWidget* box, bool focused) {
  GtkStyleContext* style = gtk_widget_get_style_context(box);
  if (focused) gtk_style_context_add_class(style, "focused");
  else gtk_style_context_remove_class(style, "focused");
}
gboolean on_text_focus_in(GtkWidget*, GdkEvent*, gpointer box) {
  focus_border(GTK_WIDGET(box), true);
  return FALSE;
}
gboolean on_text_focus_out(GtkWidget*, GdkEvent*, gpointer box) {
  focus_border(GTK_WIDGET(box), false);
  return FALSE;
}

}  // namespace

GtkDialogHost::GtkDialogHost(LogFn log) : log_(std::move(log)) {}

bool GtkDialogHost::run_dialog(const std::function<void(std::function<void()> finish)>& build) {
  // Dialogs are never stacked: each waits for the one before it, in order.
  unsigned long ticket;
  {
    std::unique_lock<std::mutex> lock(turn_mutex_);
    ticket = next_ticket_++;
    turn_cv_.wait(lock, [&] { return serving_ == ticket; });
  }
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> closed = done->get_future();
  LogFn log = log_;
  const bool posted = post_to_gtk_thread([done, build, log] {
    ensure_theme(log);
    try {
      build([done] { done->set_value(); });
    } catch (const std::exception& e) {
      if (log) log(std::string("tray: dialog failed: ") + e.what());
      done->set_value();
    }
  });
  done.reset();
  bool shown = posted;
  if (posted) {
    try {
      closed.get();
    } catch (const std::future_error&) {
      shown = false;  // the loop ended with the dialog unbuilt
    }
  }
  {
    std::lock_guard<std::mutex> lock(turn_mutex_);
    ++serving_;
  }
  turn_cv_.notify_all();
  return shown;
}

void GtkDialogHost::show_info(const std::string& title, const std::string& message) {
  run_dialog([&](std::function<void()> finish) {
    Dialog* dialog = new_window(title, std::move(finish));
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_set_border_width(GTK_CONTAINER(box), 16);
    gtk_box_pack_start(GTK_BOX(box), message_label(message), FALSE, FALSE, 0);
    GtkWidget* row = button_row(14);
    GtkWidget* ok = button("OK", true, G_CALLBACK(on_close_clicked), dialog);
    gtk_box_pack_start(GTK_BOX(row), ok, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), row, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(dialog->window), box);
    place_and_show(dialog->window);
    gtk_widget_grab_focus(ok);
  });
}

bool GtkDialogHost::ask_confirm(const std::string& title, const std::string& message, const std::string& confirm) {
  auto confirmed = std::make_shared<bool>(false);
  run_dialog([&](std::function<void()> finish) {
    Dialog* dialog = new_window(title, std::move(finish));
    dialog->on_submit = [confirmed] { *confirmed = true; };
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_set_border_width(GTK_CONTAINER(box), 16);
    gtk_box_pack_start(GTK_BOX(box), message_label(message), FALSE, FALSE, 0);
    GtkWidget* row = button_row(14);
    gtk_box_pack_start(GTK_BOX(row), button("Cancel", false, G_CALLBACK(on_close_clicked), dialog), FALSE, FALSE, 0);
    GtkWidget* yes = button(confirm, true, G_CALLBACK(on_submit_clicked), dialog);
    gtk_box_pack_start(GTK_BOX(row), yes, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), row, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(dialog->window), box);
    place_and_show(dialog->window);
    gtk_widget_grab_focus(yes);
  });
  return *confirmed;
}

PromptAnswer GtkDialogHost::build_text_prompt(const TextPrompt& prompt) {
  auto answer = std::make_shared<PromptAnswer>();
  run_dialog([&](std::function<void()> finish) {
    Dialog* dialog = new_window(prompt.title, std::move(finish));
    GtkWidget* grid = gtk_grid_new();
    gtk_container_set_border_width(GTK_CONTAINER(grid), 14);
    gtk_grid_set_row_spacing(GTK_GRID(grid), 8);
    gtk_grid_set_column_spacing(GTK_GRID(grid), 10);
    GtkWidget* message = message_label(prompt.message);
    gtk_widget_set_margin_bottom(message, 10);
    gtk_grid_attach(GTK_GRID(grid), message, 0, 0, 2, 1);

    // What to read back on submit: entries, text boxes and the drop-down.
    std::vector<std::pair<std::string, GtkWidget*>> entries, boxes;
    GtkWidget* first = nullptr;
    int top = 1;
    for (const auto& field : prompt.fields) {
      GtkWidget* label = gtk_label_new(field.label.c_str());
      gtk_label_set_xalign(GTK_LABEL(label), 0);
      gtk_widget_set_valign(label, GTK_ALIGN_START);
      gtk_grid_attach(GTK_GRID(grid), label, 0, top, 1, 1);
      GtkWidget* input;
      if (field.label == prompt.multiline) {
        input = gtk_text_view_new();
        gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(input), GTK_WRAP_WORD_CHAR);
        gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(input)), field.default_text.c_str(), -1);
        GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
        gtk_style_context_add_class(gtk_widget_get_style_context(scroller), "box");
        gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
        // 48 characters wide and 5 lines high in the dialog's font.
        PangoLayout* layout = gtk_widget_create_pango_layout(input, "M");
        int cw = 8, ch = 16;
        pango_layout_get_pixel_size(layout, &cw, &ch);
        g_object_unref(layout);
        gtk_widget_set_size_request(scroller, cw * 48, ch * 5 + 6);
        gtk_container_add(GTK_CONTAINER(scroller), input);
        g_signal_connect(input, "focus-in-event", G_CALLBACK(on_text_focus_in), scroller);
        g_signal_connect(input, "focus-out-event", G_CALLBACK(on_text_focus_out), scroller);
        gtk_grid_attach(GTK_GRID(grid), scroller, 1, top, 1, 1);
        boxes.emplace_back(field.label, input);
      } else {
        input = gtk_entry_new();
        gtk_entry_set_width_chars(GTK_ENTRY(input), 48);
        gtk_entry_set_text(GTK_ENTRY(input), field.default_text.c_str());
        if (field.masked) {
          gtk_entry_set_visibility(GTK_ENTRY(input), FALSE);
          gtk_entry_set_invisible_char(GTK_ENTRY(input), 0x2022);
        }
        // Return in a one-line entry submits.
        g_signal_connect(input, "activate", G_CALLBACK(on_submit_clicked), dialog);
        gtk_grid_attach(GTK_GRID(grid), input, 1, top, 1, 1);
        entries.emplace_back(field.label, input);
      }
      if (first == nullptr) first = input;
      ++top;
    }
    GtkWidget* choice = nullptr;
    if (!prompt.choices.empty()) {
      GtkWidget* label = gtk_label_new(CHOICE_LABEL);
      gtk_label_set_xalign(GTK_LABEL(label), 0);
      gtk_grid_attach(GTK_GRID(grid), label, 0, top, 1, 1);
      choice = gtk_combo_box_text_new();
      for (const auto& entry : prompt.choices) gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(choice), entry.c_str());
      gtk_combo_box_set_active(GTK_COMBO_BOX(choice),
                               static_cast<int>(std::min(prompt.choice_default, prompt.choices.size() - 1)));
      gtk_widget_set_halign(choice, GTK_ALIGN_START);
      gtk_grid_attach(GTK_GRID(grid), choice, 1, top, 1, 1);
      ++top;
    }
    auto choices = prompt.choices;
    dialog->on_submit = [answer, entries, boxes, choice, choices] {
      std::map<std::string, std::string> collected;
      for (const auto& [label, entry] : entries) collected[label] = gtk_entry_get_text(GTK_ENTRY(entry));
      for (const auto& [label, view] : boxes) {
        GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
        GtkTextIter start, end;
        gtk_text_buffer_get_bounds(buffer, &start, &end);
        gchar* text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
        collected[label] = g_strstrip(text);
        g_free(text);
      }
      if (choice != nullptr) {
        const int index = gtk_combo_box_get_active(GTK_COMBO_BOX(choice));
        collected[CHOICE_LABEL] = index >= 0 ? choices[static_cast<size_t>(index)] : "";
      }
      *answer = std::move(collected);
    };
    GtkWidget* row = button_row(12);
    if (!prompt.cancel.empty())
      gtk_box_pack_start(GTK_BOX(row), button(prompt.cancel, false, G_CALLBACK(on_close_clicked), dialog), FALSE,
                         FALSE, 0);
    gtk_box_pack_start(GTK_BOX(row), button(prompt.submit, true, G_CALLBACK(on_submit_clicked), dialog), FALSE, FALSE,
                       0);
    gtk_grid_attach(GTK_GRID(grid), row, 0, top, 2, 1);
    gtk_container_add(GTK_CONTAINER(dialog->window), grid);
    place_and_show(dialog->window);
    if (first != nullptr) gtk_widget_grab_focus(first);
  });
  return *answer;
}

}  // namespace orbitkeeper
