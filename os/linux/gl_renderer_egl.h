#pragma once
// The GL renderer of the display: what a GL context made on it through EGL
// reports as GL_RENDERER ("llvmpipe (LLVM 15.0.6, 256 bits)", "Mesa Intel(R)
// UHD Graphics 620 (KBL GT2)"). The covers choose their painting by it.

#include <optional>
#include <string>

#include "common/log.h"

namespace orbitkeeper {

/// The agent run with this argument alone prints the renderer and ends.
inline constexpr const char* GL_RENDERER_FLAG = "--print-gl-renderer";

/// Asks a child process (this program with GL_RENDERER_FLAG): loading the GL
/// driver would keep it in the agent for the rest of its life (tens of
/// megabytes for a software rasteriser), and a driver that hangs or crashes
/// costs only the child, which is ended after a few seconds. nullopt when no
/// context could be made, or the child failed (logged). Any thread.
std::optional<std::string> gl_renderer_of_display(const LogFn& log);

/// The renderer of a context made in this process on the display named by
/// DISPLAY; nullopt without a display or when no context can be made.
std::optional<std::string> gl_renderer_in_this_process();

/// The child's work: prints gl_renderer_in_this_process() and answers 0, or
/// answers 1 when there is none.
int print_gl_renderer();

}  // namespace orbitkeeper
