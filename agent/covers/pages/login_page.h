#pragma once
// The login cover page: e-mail, password and a name for this machine, posted
// over the page bridge; the tray answers through window.loginFailed(message)
// or window.loginDeviceLimit(message, devices), or takes the cover down.
//
// Messages posted: {"type":"login","email","password","deviceName"},
// {"type":"open_dashboard"} and {"type":"login_cancel"}.

#include <string_view>
#include <string>

namespace orbitkeeper {

/// The complete page. default_device_name fills the name field; noun is the
/// word for this machine ("PC"); os_label stands in the device list for a
/// device that reports no operating system. All three arrive as text only.
std::string login_overlay_html(std::string_view default_device_name, std::string_view noun,
                               std::string_view os_label);

}  // namespace orbitkeeper
