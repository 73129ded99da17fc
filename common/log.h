#pragma once
// The agent's one log writer: "[%Y-%m-%d %H:%M:%S] message", printed and
// appended to orbitkeeper.log in the state folder, which turns over into
// orbitkeeper.log.1 past LOG_MAX_BYTES. Components prefix their own messages.

#include <cstdint>
#include <functional>
#include <string>

namespace orbitkeeper {

/// A line writer handed to components; an empty function writes nothing.
using LogFn = std::function<void(const std::string&)>;

inline constexpr std::uintmax_t LOG_MAX_BYTES = 2097152;

/// Writes one line. Never fails and never throws; a line that cannot be
/// written is lost. Safe from any thread: lines are written whole, one at a
/// time, and the file turns over once each time it passes the limit.
void log(const std::string& msg);

/// "[YYYY-mm-dd HH:MM:SS] " followed by msg, in local time.
std::string format_log_line(const std::string& msg);

/// A number of seconds for a log line: 2.5 as "2.5", also "nan" and "inf".
std::string seconds_text(double seconds);

}  // namespace orbitkeeper
