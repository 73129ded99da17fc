// Stands in for schtasks.exe and icacls.exe in a Wine prefix of the tests'
// own, copied over the system folder's copies under both names, for what
// Wine's own tools do not do (Wine's schtasks answers /query and /run with
// success without doing either; its icacls changes nothing).
//
// Each call appends a line to calls.txt in the folder ORBIT_FAKE_TOOLS names:
// the tool's name and its arguments, separated by " | ". A task definition
// passed with /xml is copied to {task name}.xml there before the caller can
// delete it. The answer comes from script.txt there: the first line
// "{start of the call line}\t{exit code}\t{output}" whose start matches gives
// the exit code and the output ("\n" in it is a line break); no such line:
// exit code 0 and no output.

#include <windows.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

std::string utf8(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string text(size, '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size, nullptr, nullptr);
  return text;
}

std::wstring folder() {
  wchar_t value[1024];
  const DWORD length = GetEnvironmentVariableW(L"ORBIT_FAKE_TOOLS", value, 1024);
  return length == 0 || length >= 1024 ? L"" : std::wstring(value, length);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring dir = folder();
  if (dir.empty()) {
    std::fputs("ORBIT_FAKE_TOOLS is not set\n", stderr);
    return 99;
  }
  wchar_t self[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring name(self, length);
  name = name.substr(name.find_last_of(L"\\/") + 1);
  for (auto& c : name) c = static_cast<wchar_t>(towlower(c));

  std::string call = utf8(name);
  std::wstring task;
  for (int i = 1; i < argc; ++i) {
    call += " | " + utf8(argv[i]);
    if (std::wstring(argv[i]) == L"/tn" && i + 1 < argc) task = argv[i + 1];
    if (std::wstring(argv[i]) == L"/xml" && i + 1 < argc) CopyFileW(argv[i + 1], (dir + L"\\" + task + L".xml").c_str(), FALSE);
  }
  std::ofstream((dir + L"\\calls.txt").c_str(), std::ios::app | std::ios::binary) << call << "\n";

  std::ifstream script((dir + L"\\script.txt").c_str(), std::ios::binary);
  for (std::string line; std::getline(script, line);) {
    const auto tab = line.find('\t');
    const auto second = line.find('\t', tab + 1);
    if (tab == std::string::npos || second == std::string::npos || call.rfind(line.substr(0, tab), 0) != 0) continue;
    std::string output = line.substr(second + 1);
    for (auto at = output.find("\\n"); at != std::string::npos; at = output.find("\\n", at + 1)) output.replace(at, 2, "\n");
    std::fwrite(output.data(), 1, output.size(), stdout);
    return std::stoi(line.substr(tab + 1, second - tab - 1));
  }
  return 0;
}
