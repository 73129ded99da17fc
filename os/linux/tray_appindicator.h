#pragma once
// The tray icon on Linux: a StatusNotifierItem through libayatana-appindicator3
// with a GTK3 menu, made and changed on the GTK thread. Where no
// StatusNotifierWatcher runs the library falls back to an XEmbed tray icon.

#include <memory>
#include <string>

#include "agent/tray/tray_icon.h"
#include "common/log.h"

namespace orbitkeeper {

/// Makes the icon on the GTK thread. nullptr, with failure set, when no GTK
/// loop runs (no display). Logs one line when the session bus has no
/// StatusNotifierWatcher: the icon then shows only where an XEmbed tray is.
std::unique_ptr<TrayIcon> make_appindicator_tray_icon(const TrayIconSpec& spec, const LogFn& log,
                                                      std::string& failure);

}  // namespace orbitkeeper
