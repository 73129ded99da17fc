#pragma once
// One command line from an argument vector, quoted so that the C runtime's
// parsing (CommandLineToArgvW's rules) gives the child exactly these
// arguments back: a path with spaces, a quote or trailing backslashes stays
// one argument, and no argument can split itself into two.

#include <string>
#include <vector>

namespace orbitkeeper {

std::string windows_command_line(const std::vector<std::string>& argv);

}  // namespace orbitkeeper
