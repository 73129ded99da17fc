/*
 * Decides whether cover pages paint on the GPU or the CPU. A recognised override wins; otherwise a
 * non-empty renderer that is not a known software rasteriser picks the GPU. choose_cover_painting
 * has no side effects and returns the lines to log. CoverPaintingDecision calls it inside a once
 * flag, asks the renderer only there, and logs those lines in order.
 */
#include "agent/covers/cover_painting.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace orbitkeeper {

bool is_software_renderer(const std::string& gl_renderer) {
  // Both parameters are unsigned char so that tolower gets defined values for bytes above 127.
  const auto same_letter = [](unsigned char a, unsigned char b) { return std::tolower(a) == std::tolower(b); };
  // std::search finds each name anywhere in the string, so a longer renderer description
  // containing "LLVMPIPE" in any case still counts as software.
  for (std::string_view software : {"llvmpipe", "softpipe", "swrast"}) {
    if (std::search(gl_renderer.begin(), gl_renderer.end(), software.begin(), software.end(), same_letter) !=
        gl_renderer.end()) {
      return true;
    }
  }
  return false;
}

CoverPaintingChoice choose_cover_painting(const std::optional<std::string>& gl_renderer,
                                          const std::optional<std::string>& override_value) {
  CoverPaintingChoice choice;
  const std::string renderer =
      gl_renderer && !gl_renderer->empty() ? "GL renderer: " + *gl_renderer : "no GL context";
  std::string reason = renderer;
  // Only the exact lower-case words override. "GPU" falls to the else branch, is logged as
  // ignored, and the renderer decides.
  if (override_value && (*override_value == "gpu" || *override_value == "cpu")) {
    choice.painting = *override_value == "gpu" ? CoverPainting::gpu : CoverPainting::cpu;
    reason = std::string(COVER_RENDERING_VARIABLE) + "=" + *override_value + "; " + renderer;
  } else {
    if (override_value) {
      choice.log_lines.push_back(std::string(COVER_RENDERING_VARIABLE) + "=" + *override_value +
                                 " is neither gpu nor cpu; ignored");
    }
    // Example: nullopt, "" and "llvmpipe" give the CPU; any non-empty name without the three
    // software names gives the GPU.
    const bool hardware = gl_renderer && !gl_renderer->empty() && !is_software_renderer(*gl_renderer);
    choice.painting = hardware ? CoverPainting::gpu : CoverPainting::cpu;
  }
  choice.log_lines.push_back(std::string("Covers paint on the ") +
                             (choice.painting == CoverPainting::gpu ? "GPU" : "CPU") + " (" + reason + ")");
  return choice;
}

CoverPaintingDecision::CoverPaintingDecision(std::function<std::optional<std::string>()> gl_renderer,
                                             std::optional<std::string> override_value, LogFn log)
    : gl_renderer_(std::move(gl_renderer)), override_value_(std::move(override_value)), log_(std::move(log)) {}

CoverPainting CoverPaintingDecision::painting() {
  // Callers arriving while the decision runs wait for it. If the lambda throws, the flag stays
  // unset and the next call decides again.
  std::call_once(decided_, [this] {
    const CoverPaintingChoice choice =
        choose_cover_painting(gl_renderer_ ? gl_renderer_() : std::nullopt, override_value_);
    if (log_) {
      for (const std::string& line : choice.log_lines) log_(line);
    }
    painting_ = choice.painting;
  });
  return painting_;
}

}  // namespace orbitkeeper
