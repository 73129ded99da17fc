# Writes a C++ header that holds one page file's bytes as a std::string_view
# constant, so the program carries its pages' styles, scripts and markup and
# reads nothing from the source tree at run time. Our compiler has no #embed.
#
#   cmake -DINPUT=<file> -DOUTPUT=<header> -P embed_page_file.cmake
#
# The constant is named after the file: overlay_page.css gives OVERLAY_PAGE_CSS.
# Every byte is written as a hex escape, so no text in a file can end the
# literal early, and the literal is split into lines of 32 bytes.
get_filename_component(name "${INPUT}" NAME)
string(MAKE_C_IDENTIFIER "${name}" constant)
string(TOUPPER "${constant}" constant)
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR length "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" escaped "${hex}")
string(REPEAT "." 128 line)
string(REGEX REPLACE "(${line})" "\\1\"\n    \"" escaped "${escaped}")
file(WRITE "${OUTPUT}.new"
  "// Generated from ${name} by embed_page_file.cmake; edit the file, not this header.\n"
  "#pragma once\n\n#include <string_view>\n\nnamespace orbitkeeper {\n\n"
  "inline constexpr std::string_view ${constant}{\n    \"${escaped}\",\n    ${length}};\n\n"
  "}  // namespace orbitkeeper\n")
# An unchanged file leaves the header's time alone, so nothing recompiles.
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
