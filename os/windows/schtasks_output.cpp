/*
 * Reads schtasks.exe output: the LIST query's status line becomes the agent task's state, and an
 * XML export in whatever encoding the tool wrote is re-encoded as UTF-16 behind a byte-order mark.
 * Decoding tries the mark first, then strict UTF-8, then the OEM code page.
 */
#include "os/windows/schtasks_output.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <sstream>

namespace orbitkeeper {

namespace {

std::string lower(std::string text) {
  // Casting each char to unsigned char keeps bytes above 0x7F in the range std::tolower accepts.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::wstring decoded(const std::string& bytes, UINT code_page, DWORD flags) {
  if (bytes.empty()) return {};
  // Measures first with a null buffer, then converts into a string of exactly that many units;
  // with MB_ERR_INVALID_CHARS an invalid byte makes the measure 0 and the result empty.
  const int length = MultiByteToWideChar(code_page, flags, bytes.data(), static_cast<int>(bytes.size()),
                                         nullptr, 0);
  if (length <= 0) return {};
  std::wstring text(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(code_page, flags, bytes.data(), static_cast<int>(bytes.size()), text.data(), length);
  return text;
}

}  // namespace

bool list_says_running(const std::string& list_output) {
  std::istringstream lines(list_output);
  for (std::string line; std::getline(lines, line);) {
    const std::string folded = lower(line);
    // Only the first line starting with the prefix decides; any later status line is not read.
    if (folded.rfind("status:", 0) == 0) return folded.find("running") != std::string::npos;
  }
  return false;
}

AgentState task_state_from_list(const ProcessResult& query) {
  AgentState state;
  if (!query.ran || query.exit_code != 0) return state;
  state.registered = true;
  state.running = list_says_running(query.output);
  return state;
}

std::string task_xml_file(const std::string& exported) {
  std::wstring text;
  if (exported.size() >= 2 && static_cast<unsigned char>(exported[0]) == 0xFF &&
      static_cast<unsigned char>(exported[1]) == 0xFE) {
    // An odd trailing byte after the mark is dropped: 7 bytes give (7-2)/2 = 2 units.
    text.assign(reinterpret_cast<const wchar_t*>(exported.data() + 2), (exported.size() - 2) / 2);
  } else {
    text = decoded(exported, CP_UTF8, MB_ERR_INVALID_CHARS);
    if (text.empty()) text = decoded(exported, CP_OEMCP, 0);
  }
  // An empty export counts as blank too, since all_of holds over no characters.
  if (std::all_of(text.begin(), text.end(), [](wchar_t c) { return std::iswspace(c) != 0; })) return "";
  std::string file = "\xFF\xFE";
  file.append(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
  return file;
}

}  // namespace orbitkeeper
