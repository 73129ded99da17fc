#include "common/log.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>

#include "common/paths.h"
#include "common/platform.h"

namespace orbitkeeper {

std::string seconds_text(double seconds) {
  std::ostringstream text;
  text << seconds;
  return text.str();
}

std::string format_log_line(const std::string& msg) {
  std::tm tm = local_calendar_time(std::time(nullptr));
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
  return std::string("[") + stamp + "] " + msg;
}

void log(const std::string& msg) {
  // One writer at a time: lines from several threads never interleave, and of
  // writers that all find the file past the limit only the first turns it
  // over (a second would move the fresh file over the full generation).
  static std::mutex writing;
  try {
    std::string line = format_log_line(msg);
    std::lock_guard<std::mutex> lock(writing);
    std::cout << line << std::endl;

    namespace fs = std::filesystem;
    fs::path path = log_path();
    fs::path older = path;
    older += ".1";
    std::error_code ec;
    auto size = fs::file_size(path, ec);
    bool fresh = static_cast<bool>(ec);
    if (!ec && size > LOG_MAX_BYTES) {
      fs::rename(path, older, ec);
      fresh = !ec;
    }
    // The log holds the e-mail, keywords, rule names and mission titles: its
    // owner's alone. A new file is narrowed before its first line; files an
    // older build left readable are narrowed by a process's first line to them.
    static fs::path narrowed;
    if (fresh || path != narrowed) {
      auto narrow_quietly = [](const fs::path& file) {
        try {
          restrict_to_owner(file);
        } catch (const std::exception&) {
          // Missing (no older generation yet) or not ours: the line still goes in.
        }
      };
      { std::ofstream create(path, std::ios::app | std::ios::binary); }
      narrow_quietly(path);
      if (path != narrowed) narrow_quietly(older);
      narrowed = path;
    }
    std::ofstream out(path, std::ios::app | std::ios::binary);
    if (out) out << line << '\n';
  } catch (...) {
    // The log must never fail into its caller.
  }
}

}  // namespace orbitkeeper
