#pragma once
// What schtasks.exe prints, read: the agent task's state from its LIST
// query, and its XML export turned into the UTF-16 file a restore reads.

#include <string>

#include "common/platform.h"
#include "watchdog/agent_service.h"

namespace orbitkeeper {

/// Whether the output of `schtasks /query /tn … /fo LIST` says the task is
/// running: its first line beginning with "status:" (in any letter case)
/// contains "running". The English output carries that line; without one the
/// task never reads as running.
bool list_says_running(const std::string& list_output);

/// The state a `schtasks /query /tn … /fo LIST` run tells: a failed query is
/// neither registered nor running; otherwise registered, and running as
/// list_says_running reads it.
AgentState task_state_from_list(const ProcessResult& query);

/// The export of `schtasks /query /xml ONE` as UTF-16 little-endian with a
/// byte-order mark, the encoding its declaration names; empty when the export
/// is blank. It is read as UTF-16 when it begins with that mark, else as UTF-8
/// when it is valid UTF-8, else in the OEM code page console tools write in.
std::string task_xml_file(const std::string& exported);

}  // namespace orbitkeeper
