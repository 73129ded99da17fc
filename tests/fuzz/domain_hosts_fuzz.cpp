// The hosts-file section's rendering over any file and any policy: the
// input's first line is the wanted hosts (separated by spaces), the rest is
// the hosts file. Whatever it renders, rendering again changes nothing, the
// user's lines come back unchanged without the policy, and the section ends the file.

#include <cstdint>

#include "tests/support/fuzz_state.h"
#include "watchdog/domain_hosts.h"

using namespace orbitkeeper;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input = fuzzing::input_text(data, size);
  const size_t newline = input.find('\n');
  const std::string first = input.substr(0, newline);
  const std::string file = newline == std::string::npos ? "" : input.substr(newline + 1);
  std::vector<std::string> hosts;
  for (size_t start = 0; start <= first.size();) {
    size_t space = first.find(' ', start);
    if (space == std::string::npos) space = first.size();
    if (space > start) hosts.push_back(first.substr(start, space - start));
    start = space + 1;
  }

  std::string rendered;
  try {
    rendered = render(file, hosts);
  } catch (const HostsError&) {
    return 0;  // refused: the file stays as it is
  }
  // A last line ending in a bare CR gains an LF and so a CR LF the file did
  // not have; the line ending is then chosen afresh, which is the one case
  // where a second rendering may differ.
  if ((file.find("\r\n") == std::string::npos) == (rendered.find("\r\n") == std::string::npos)) {
    fuzzing::check(render(rendered, hosts) == rendered, "rendering twice changes nothing");
  }
  // The user's lines come back as they were, except that a last line
  // without its line end gains one when the section is put after it.
  const std::string eol = file.find("\r\n") != std::string::npos ? "\r\n" : "\n";
  std::string user_lines = render(file, {});
  if (!hosts.empty() && !user_lines.empty() && user_lines.back() != '\n') user_lines += eol;
  fuzzing::check(render(rendered, {}) == user_lines, "the user's lines survive the section");
  if (!hosts.empty()) {
    const std::string end = std::string(END) + eol;
    fuzzing::check(rendered.size() >= end.size() &&
                       rendered.compare(rendered.size() - end.size(), end.size(), end) == 0,
                   "the section ends the file");
  }
  return 0;
}
