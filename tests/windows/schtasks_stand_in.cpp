// Stands in for schtasks.exe where Wine's falls short (it has no /query, /run
// or /end): notes each call's arguments, one call a line, in calls.txt beside
// itself, prints reply-{verb}.txt (reply-query-xml.txt for an export) when
// there is one, and exits with the number in exit-{verb}.txt, else 0.

#include <windows.h>
#include <shellapi.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::filesystem::path folder_of_this_program() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring text(path, length);
  return std::filesystem::path(text).parent_path();
}

std::string utf8(const std::wstring& text) {
  const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                         0, nullptr, nullptr);
  std::string bytes(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), length,
                      nullptr, nullptr);
  return bytes;
}

}  // namespace

int main() {
  int count = 0;
  LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count);
  const std::filesystem::path folder = folder_of_this_program();
  std::wstring line, key = count > 1 ? std::wstring(args[1]).substr(1) : L"";
  for (int i = 1; i < count; ++i) {
    line += (i > 1 ? L" " : L"") + std::wstring(args[i]);
    if (std::wstring(args[i]) == L"/xml" && key == L"query") key += L"-xml";
  }
  std::ofstream(folder / L"calls.txt", std::ios::binary | std::ios::app) << utf8(line) << "\n";
  std::ifstream reply(folder / (L"reply-" + key + L".txt"), std::ios::binary);
  if (reply) {
    std::ostringstream text;
    text << reply.rdbuf();
    const std::string bytes = text.str();
    DWORD wrote = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()), &wrote,
              nullptr);
  }
  int code = 0;
  std::ifstream(folder / (L"exit-" + key + L".txt")) >> code;
  return code;
}
