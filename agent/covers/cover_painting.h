#pragma once
// Whether cover pages paint on the GPU or on the CPU. The sky turns a little
// every frame: where a real graphics device renders, the engine's GPU path
// draws it at full rate for next to nothing; where GL itself is emulated on
// the CPU (no graphics card, a virtual machine, a virtual desktop), the GPU
// path costs more than painting on the CPU, and the sky must keep to a CPU
// budget instead.

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/log.h"

namespace orbitkeeper {

enum class CoverPainting { cpu, gpu };

/// The environment variable that overrides the choice: "gpu" or "cpu".
inline constexpr const char* COVER_RENDERING_VARIABLE = "ORBITKEEPER_COVER_RENDERING";

struct CoverPaintingChoice {
  CoverPainting painting = CoverPainting::cpu;
  /// What to log, once, in order: the path chosen and why, preceded by a
  /// line on an override that was not understood.
  std::vector<std::string> log_lines;
};

/// True for the renderers that rasterise GL on the CPU (Mesa's llvmpipe,
/// softpipe and swrast), whatever their case.
bool is_software_renderer(const std::string& gl_renderer);

/// Decides from the display's GL renderer (nullopt: no GL context could be
/// made, which paints on the CPU) and the override's value (nullopt: unset).
/// An override that is neither "gpu" nor "cpu" is logged and ignored.
CoverPaintingChoice choose_cover_painting(const std::optional<std::string>& gl_renderer,
                                          const std::optional<std::string>& override_value);

/// The choice, made once for the agent's life on first use and logged then.
class CoverPaintingDecision {
 public:
  /// gl_renderer asks the display (nullopt: no GL context); it is called at
  /// most once, on the thread that first asks for the painting.
  CoverPaintingDecision(std::function<std::optional<std::string>()> gl_renderer,
                        std::optional<std::string> override_value, LogFn log);

  /// The painting; the first call decides. Any thread; a call made while
  /// another decides waits for it.
  CoverPainting painting();

 private:
  const std::function<std::optional<std::string>()> gl_renderer_;
  const std::optional<std::string> override_value_;
  const LogFn log_;
  std::once_flag decided_;
  CoverPainting painting_ = CoverPainting::cpu;
};

}  // namespace orbitkeeper
