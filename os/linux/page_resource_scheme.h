#pragma once
// Serves the page-resource scheme (agent/covers/page_resources.h) to every
// web view of a WebKit context, from the resource folder's fonts.

#include <filesystem>

#include "common/log.h"

typedef struct _WebKitWebContext WebKitWebContext;

namespace orbitkeeper {

/// Answers orbitkeeper-resource://fonts/<file> with that file of fonts_dir
/// and refuses every other address (logged as "cover: page resource
/// refused: " with the address). Call once per context, on the GTK thread.
void register_page_resource_scheme(WebKitWebContext* context, const std::filesystem::path& fonts_dir,
                                   const LogFn& log);

}  // namespace orbitkeeper
