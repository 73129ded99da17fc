// How covers choose to paint: by the display's GL renderer, unless the
// override says otherwise.

#include "agent/covers/cover_painting.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace orbitkeeper {
namespace {

// One row of the table. A nullopt renderer means no GL context was found. A nullopt override means
// ORBITKEEPER_COVER_RENDERING is unset. log_lines must match in order.
struct PaintingCase {
  const char* name;
  std::optional<std::string> renderer;
  std::optional<std::string> override_value;
  CoverPainting painting;
  std::vector<std::string> log_lines;
};

// Lets gtest name a failing parameter by its case name instead of dumping its bytes.
void PrintTo(const PaintingCase& c, std::ostream* os) { *os << c.name; }

class CoverPaintingTest : public ::testing::TestWithParam<PaintingCase> {};

// Checks both the choice and the exact lines logged to explain it.
TEST_P(CoverPaintingTest, ChoosesAndSaysWhy) {
  const CoverPaintingChoice choice = choose_cover_painting(GetParam().renderer, GetParam().override_value);
  EXPECT_EQ(choice.painting, GetParam().painting);
  EXPECT_EQ(choice.log_lines, GetParam().log_lines);
}

// Real renderer strings. Only the first is a software renderer and should lead to the CPU.
const char* LLVMPIPE = "llvmpipe (LLVM 15.0.6, 256 bits)";
const char* INTEL = "Mesa Intel(R) UHD Graphics 620 (KBL GT2)";

// Renderers named llvmpipe, softpipe or swrast, in any case, lead to the CPU. So does a missing or
// empty renderer, and any other renderer leads to the GPU. An override of exactly "gpu" or "cpu"
// wins and is named in the line. Any other value, including "GPU" or empty, gets its own "ignored"
// line, and detection then decides. The last argument names each instance after its case, so the
// names must be unique identifiers.
INSTANTIATE_TEST_SUITE_P(
    Cases, CoverPaintingTest,
    ::testing::Values(
        PaintingCase{"Llvmpipe", LLVMPIPE, std::nullopt, CoverPainting::cpu,
                     {"Covers paint on the CPU (GL renderer: llvmpipe (LLVM 15.0.6, 256 bits))"}},
        PaintingCase{"Softpipe", "softpipe", std::nullopt, CoverPainting::cpu,
                     {"Covers paint on the CPU (GL renderer: softpipe)"}},
        PaintingCase{"SwrastInCapitals", "Software Rasterizer SWRAST", std::nullopt, CoverPainting::cpu,
                     {"Covers paint on the CPU (GL renderer: Software Rasterizer SWRAST)"}},
        PaintingCase{"NoContext", std::nullopt, std::nullopt, CoverPainting::cpu,
                     {"Covers paint on the CPU (no GL context)"}},
        PaintingCase{"EmptyRenderer", "", std::nullopt, CoverPainting::cpu,
                     {"Covers paint on the CPU (no GL context)"}},
        PaintingCase{"RealDevice", INTEL, std::nullopt, CoverPainting::gpu,
                     {"Covers paint on the GPU (GL renderer: Mesa Intel(R) UHD Graphics 620 (KBL GT2))"}},
        PaintingCase{"OverrideGpuOnSoftware", LLVMPIPE, "gpu", CoverPainting::gpu,
                     {"Covers paint on the GPU (ORBITKEEPER_COVER_RENDERING=gpu; GL renderer: llvmpipe (LLVM "
                      "15.0.6, 256 bits))"}},
        PaintingCase{"OverrideGpuWithoutContext", std::nullopt, "gpu", CoverPainting::gpu,
                     {"Covers paint on the GPU (ORBITKEEPER_COVER_RENDERING=gpu; no GL context)"}},
        PaintingCase{"OverrideCpuOnDevice", INTEL, "cpu", CoverPainting::cpu,
                     {"Covers paint on the CPU (ORBITKEEPER_COVER_RENDERING=cpu; GL renderer: Mesa Intel(R) UHD "
                      "Graphics 620 (KBL GT2))"}},
        PaintingCase{"UnknownOverrideIsLoggedAndDetects", INTEL, "GPU", CoverPainting::gpu,
                     {"ORBITKEEPER_COVER_RENDERING=GPU is neither gpu nor cpu; ignored",
                      "Covers paint on the GPU (GL renderer: Mesa Intel(R) UHD Graphics 620 (KBL GT2))"}},
        PaintingCase{"EmptyOverrideOnSoftware", LLVMPIPE, "", CoverPainting::cpu,
                     {"ORBITKEEPER_COVER_RENDERING= is neither gpu nor cpu; ignored",
                      "Covers paint on the CPU (GL renderer: llvmpipe (LLVM 15.0.6, 256 bits))"}}),
    [](const ::testing::TestParamInfo<PaintingCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orbitkeeper
