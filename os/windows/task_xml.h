#pragma once
// The two Task Scheduler definitions, the agent's logon task and the
// watchdog's boot task, as the task XML that schtasks.exe registers. Pure
// text work, so it is checked byte for byte and against the schema without
// a Task Scheduler.

#include <string>

namespace orbitkeeper {

/// A task's command line split the way the Exec action holds it.
struct TaskCommand {
  std::string command;    ///< the program, without its quotes
  std::string arguments;  ///< everything after it, trimmed; may be empty
};

/// Trims the line; a leading double quote runs the program to the next one
/// (both removed), otherwise the program ends at the first space.
TaskCommand split_command_line(const std::string& line);

/// "&" first, then "<", ">" and the double quote become their entities; a
/// single quote stays as it is.
std::string task_xml_escaped(const std::string& value);

/// "{domain}\{user}" without leading backslashes, so that a session without
/// a domain names the bare user.
std::string task_user(const std::string& domain, const std::string& user);

/// The agent's task: at this user's logon, as this user, without elevation.
std::string agent_task_xml(const std::string& user, const std::string& command_line);

/// The watchdog's task: at boot, as the local system account, hidden.
std::string watchdog_task_xml(const std::string& command_line);

/// The document as schtasks.exe reads it: UTF-16 little-endian after a
/// byte-order mark (it refuses task XML in UTF-8).
std::string task_file_bytes(const std::string& xml);

}  // namespace orbitkeeper
