#include "agent/sensing/sensing_ports.h"
#include "agent/sensing/banded_text_recognizer.h"
#include "agent/sensing/cached_text_recognizer.h"
#include "os/linux/address_bar_atspi.h"
#include "os/linux/foreground_ewmh.h"
#include "os/linux/idle_xss.h"
#include "os/linux/lock_dbus.h"
#include "os/linux/ocr_tesseract.h"
#include "os/linux/screen_x11.h"

namespace orbitkeeper {

SensingPorts make_sensing_ports(const LogFn& log) {
  SensingPorts ports;
  ports.screen = std::make_unique<X11ScreenSource>();
  // A still display is answered whole from the first cache; a changed one is
  // read band by band, re-reading only the bands whose pixels are new.
  ports.ocr = std::make_unique<CachedTextRecognizer>(
      std::make_unique<BandedTextRecognizer>(std::make_unique<TesseractRecognizer>(log)));
  ports.foreground = std::make_unique<EwmhForegroundSource>(log);
  ports.address_bar = std::make_unique<AtspiAddressBar>(log);
  ports.idle = std::make_unique<XssIdleProbe>();
  ports.lock = std::make_unique<DbusLockProbe>(std::make_unique<XssScreensaverProbe>());
  return ports;
}

}  // namespace orbitkeeper
