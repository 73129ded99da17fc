#pragma once
// A captured frame as the service receives it: downscaled for the classifier,
// JPEG at the scan's quality, standard Base64. One scan's frame may be sent
// for visual confirmation and then kept with the cover it raised for an
// appeal; it is encoded once, at the first of these, and both carry the same
// bytes.

#include <optional>
#include <string>

#include "agent/sensing/image.h"
#include "common/config.h"

namespace orbitkeeper {

class ServiceFrame {
 public:
  /// image is read when the frame is first encoded, so it must outlive this
  /// value (a scan's capture does); cfg gives the classifier's size limits.
  ServiceFrame(const Image& image, Settings cfg, int screens, int jpeg_quality);

  /// The Base64 JPEG, encoded on the first call. Throws std::runtime_error
  /// when libvips fails; a later call tries again.
  const std::string& base64() const;

 private:
  const Image& image_;
  Settings cfg_;
  int screens_;
  int jpeg_quality_;
  mutable std::optional<std::string> base64_;
};

}  // namespace orbitkeeper
