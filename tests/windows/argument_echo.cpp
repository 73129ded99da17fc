// A child for the process tests. Writes each argument it was given on a line
// of its own, in brackets and as UTF-8, exactly as the C runtime parsed its
// command line. "wait" as the first argument makes it wait 30 s first,
// "errors" writes a line to standard error too; a number as the first
// argument is its exit code.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int wmain(int argc, wchar_t** argv) {
  const std::wstring first = argc > 1 ? argv[1] : L"";
  if (first == L"wait") ::Sleep(30000);
  if (first == L"errors") std::fputs("to errors\n", stderr);
  for (int i = 1; i < argc; ++i) {
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, utf8.data(), size, nullptr, nullptr);
    std::printf("[%s]\n", utf8.c_str());
  }
  std::fflush(stdout);
  return argc > 1 ? static_cast<int>(std::wcstol(argv[1], nullptr, 10)) : 0;
}
