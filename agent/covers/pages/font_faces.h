#pragma once
// The @font-face rules of the covers' two faces, loaded from the files the
// program ships (assets/fonts) through the page-resource scheme.

#include <string>

namespace orbitkeeper {

/// Playfair Display 500 to 800 and Inter 300 to 800, upright, with swap
/// display: the text shows at once in the fallback face and takes the shipped
/// face when its file has loaded.
std::string font_faces_css();

}  // namespace orbitkeeper
