#pragma once
// How much of a screenshot has one colour, read by ImageMagick: what a
// desktop test checks a cover or a card by.

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "common/platform.h"

namespace orbitkeeper::testing {

struct Colours {
  double share = 0;   ///< 0 to 1: of the pixels looked at, those of exactly the colour
  long matching = 0;  ///< pixels of exactly the colour
  long distinct = 0;  ///< how many colours the pixels hold
};

/// The colour ("#1D2B53", as ImageMagick prints it) in the PNG, or in the
/// crop of it given as "WxH+X+Y"; nothing matches when the file cannot be read.
inline Colours colours_of(const std::string& png, const std::string& colour,
                          const std::string& crop = "") {
  std::vector<std::string> argv = {"convert", png};
  if (!crop.empty()) argv.insert(argv.end(), {"-crop", crop, "+repage"});
  argv.insert(argv.end(), {"-format", "%c", "histogram:info:-"});
  const ProcessResult histogram = run_process(argv, 20);
  Colours found;
  if (!histogram.ran || histogram.exit_code != 0) return found;
  long total = 0;
  std::istringstream lines(histogram.output);
  for (std::string line; std::getline(lines, line);) {
    const long count = std::atol(line.c_str());
    total += count;
    ++found.distinct;
    if (line.find(" " + colour + " ") != std::string::npos) found.matching += count;
  }
  if (total > 0) found.share = static_cast<double>(found.matching) / static_cast<double>(total);
  return found;
}

}  // namespace orbitkeeper::testing
