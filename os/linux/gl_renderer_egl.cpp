#include "os/linux/gl_renderer_egl.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdio>
#include <cstdlib>

#include "common/platform.h"

namespace orbitkeeper {

namespace {

// Loading a driver that cannot find a device and failing is quick; a child
// still at it after this long is stuck.
constexpr double PROBE_SECONDS = 10;

constexpr unsigned GL_RENDERER_NAME = 0x1F01;  // GL_RENDERER, without pulling in a GL header
using GetString = const unsigned char* (*)(unsigned);

std::optional<std::string> renderer_of_current_context() {
  const auto get_string = reinterpret_cast<GetString>(eglGetProcAddress("glGetString"));
  if (get_string == nullptr) return std::nullopt;
  const unsigned char* name = get_string(GL_RENDERER_NAME);
  if (name == nullptr) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(name));
}

std::optional<std::string> renderer_on(EGLDisplay display) {
  if (!eglBindAPI(EGL_OPENGL_ES_API)) return std::nullopt;
  const EGLint config_attributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE,
                                      EGL_OPENGL_ES2_BIT, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint configs = 0;
  if (!eglChooseConfig(display, config_attributes, &config, 1, &configs) || configs < 1) return std::nullopt;
  const EGLint surface_attributes[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
  EGLSurface surface = eglCreatePbufferSurface(display, config, surface_attributes);
  if (surface == EGL_NO_SURFACE) return std::nullopt;
  const EGLint context_attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
  EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, context_attributes);
  std::optional<std::string> renderer;
  if (context != EGL_NO_CONTEXT && eglMakeCurrent(display, surface, surface, context)) {
    renderer = renderer_of_current_context();
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  }
  if (context != EGL_NO_CONTEXT) eglDestroyContext(display, context);
  eglDestroySurface(display, surface);
  return renderer;
}

}  // namespace

std::optional<std::string> gl_renderer_in_this_process() {
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || *name == '\0') return std::nullopt;
  // The X display the covers appear on, the one DISPLAY names, as WebKit's
  // own context would find it.
  EGLDisplay display = eglGetPlatformDisplay(EGL_PLATFORM_X11_KHR, EGL_DEFAULT_DISPLAY, nullptr);
  if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) return std::nullopt;
  std::optional<std::string> renderer = renderer_on(display);
  eglTerminate(display);
  return renderer;
}

std::optional<std::string> gl_renderer_of_display(const LogFn& log) {
  const std::string program = executable_path();
  if (program.empty()) {
    if (log) log("cover: GL renderer unknown: this program's path cannot be told");
    return std::nullopt;
  }
  const ProcessResult probe = run_process({program, GL_RENDERER_FLAG}, PROBE_SECONDS);
  if (!probe.ran) {
    if (log) log("cover: GL renderer unknown: the probe did not finish");
    return std::nullopt;
  }
  if (probe.exit_code != 0) return std::nullopt;
  std::string renderer = probe.output;
  while (!renderer.empty() && (renderer.back() == '\n' || renderer.back() == '\r')) renderer.pop_back();
  if (renderer.empty()) return std::nullopt;
  return renderer;
}

int print_gl_renderer() {
  const std::optional<std::string> renderer = gl_renderer_in_this_process();
  if (!renderer) return 1;
  std::printf("%s\n", renderer->c_str());
  return 0;
}

}  // namespace orbitkeeper
