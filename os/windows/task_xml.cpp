/*
 * Builds the Task Scheduler XML for the agent's logon task and the watchdog's boot task from one
 * shared template. Each public builder fills a TaskParts with its trigger, principal and settings
 * text, and task_document wraps them around a shared restart policy and an Exec action split from
 * the command line. Values from outside (user, program, arguments) pass through task_xml_escaped,
 * while the fixed parts are inserted as they stand. task_file_bytes then turns the finished UTF-8
 * text into the UTF-16 bytes schtasks.exe reads.
 */
#include "os/windows/task_xml.h"

#include <algorithm>

#include "os/windows/wide_text.h"

namespace orbitkeeper {

namespace {

std::string trimmed(const std::string& text) {
  const char* space = " \t\r\n";
  const auto first = text.find_first_not_of(space);
  // Empty or all-space text has no first non-space character and yields an empty string.
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(space) - first + 1);
}

void replace_all(std::string& text, const std::string& from, const std::string& to) {
  // Searching resumes after the inserted text, so a replacement that contains from, as "&amp;"
  // contains "&", is not matched again.
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// What both tasks share around their own parts: the schema 1.2 document in
// the task namespace, one principal "Author" that the Exec action runs as.
struct TaskParts {
  // Inserted unescaped, so it must already be valid XML text.
  const char* description;
  std::string trigger;    ///< the Triggers element's content
  std::string principal;  ///< the Principal element's content
  std::string settings;   ///< the Settings that differ between the tasks
};

std::string task_document(const TaskParts& parts, const std::string& command_line) {
  const TaskCommand split = split_command_line(command_line);
  std::string exec = "      <Command>" + task_xml_escaped(split.command) + "</Command>\n";
  // The Arguments element is left out when the command line carries nothing after the program.
  if (!split.arguments.empty()) exec += "      <Arguments>" + task_xml_escaped(split.arguments) + "</Arguments>\n";
  // The declaration names UTF-16 while this text is UTF-8; task_file_bytes re-encodes it before it
  // is written.
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n") +
         "<Task version=\"1.2\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">\n"
         "  <RegistrationInfo>\n"
         "    <Description>" + parts.description + "</Description>\n"
         "  </RegistrationInfo>\n"
         "  <Triggers>\n" + parts.trigger + "  </Triggers>\n"
         "  <Principals>\n"
         "    <Principal id=\"Author\">\n" + parts.principal + "    </Principal>\n"
         "  </Principals>\n"
         "  <Settings>\n" + parts.settings +
         "    <ExecutionTimeLimit>PT0S</ExecutionTimeLimit>\n"
         "    <Priority>7</Priority>\n"
         "    <RestartOnFailure>\n"
         "      <Interval>PT1M</Interval>\n"
         // The documented schema types Count as an unsigned byte: 255 is
         // the most it holds, over four hours of retries a minute apart.
         "      <Count>255</Count>\n"
         "    </RestartOnFailure>\n"
         "  </Settings>\n"
         "  <Actions Context=\"Author\">\n"
         "    <Exec>\n" + exec + "    </Exec>\n"
         "  </Actions>\n"
         "</Task>\n";
}

}  // namespace

TaskCommand split_command_line(const std::string& line) {
  const std::string text = trimmed(line);
  if (!text.empty() && text.front() == '"') {
    const auto close = text.find('"', 1);
    if (close == std::string::npos) return {text.substr(1), ""};
    return {text.substr(1, close - 1), trimmed(text.substr(close + 1))};
  }
  const auto space = text.find(' ');
  // An unquoted program with no space is the whole line, with empty arguments.
  if (space == std::string::npos) return {text, ""};
  return {text.substr(0, space), trimmed(text.substr(space + 1))};
}

std::string task_xml_escaped(const std::string& value) {
  std::string text = value;
  // Ampersands go first; done later, the "&" of each "&lt;" would turn into "&amp;lt;".
  replace_all(text, "&", "&amp;");
  replace_all(text, "<", "&lt;");
  replace_all(text, ">", "&gt;");
  replace_all(text, "\"", "&quot;");
  return text;
}

std::string task_user(const std::string& domain, const std::string& user) {
  const std::string joined = domain + "\\" + user;
  return joined.substr(std::min(joined.find_first_not_of('\\'), joined.size()));
}

std::string agent_task_xml(const std::string& user, const std::string& command_line) {
  // Escaped once and used in both the logon trigger and the principal, so the task starts at the
  // logon of the same account it runs as.
  const std::string who = task_xml_escaped(user);
  return task_document({"Keeps the Orbitkeeper monitor running for this user.",
                        "    <LogonTrigger>\n"
                        "      <Enabled>true</Enabled>\n"
                        "      <UserId>" + who + "</UserId>\n"
                        "    </LogonTrigger>\n",
                        "      <UserId>" + who + "</UserId>\n"
                        "      <LogonType>InteractiveToken</LogonType>\n"
                        "      <RunLevel>LeastPrivilege</RunLevel>\n",
                        "    <MultipleInstancesPolicy>IgnoreNew</MultipleInstancesPolicy>\n"
                        "    <DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries>\n"
                        "    <StopIfGoingOnBatteries>false</StopIfGoingOnBatteries>\n"
                        "    <AllowHardTerminate>true</AllowHardTerminate>\n"
                        "    <StartWhenAvailable>true</StartWhenAvailable>\n"
                        "    <RunOnlyIfNetworkAvailable>false</RunOnlyIfNetworkAvailable>\n"
                        "    <IdleSettings>\n"
                        "      <StopOnIdleEnd>false</StopOnIdleEnd>\n"
                        "      <RestartOnIdle>false</RestartOnIdle>\n"
                        "    </IdleSettings>\n"
                        "    <AllowStartOnDemand>true</AllowStartOnDemand>\n"
                        "    <Enabled>true</Enabled>\n"
                        "    <Hidden>false</Hidden>\n"
                        "    <RunOnlyIfIdle>false</RunOnlyIfIdle>\n"
                        "    <WakeToRun>false</WakeToRun>\n"},
                       command_line);
}

std::string watchdog_task_xml(const std::string& command_line) {
  // S-1-5-18 is the local system account's well-known id; unlike the agent's task, this one cannot
  // be hard-terminated and is hidden.
  return task_document({"Orbitkeeper's privileged watchdog.",
                        "    <BootTrigger>\n"
                        "      <Enabled>true</Enabled>\n"
                        "    </BootTrigger>\n",
                        "      <UserId>S-1-5-18</UserId>\n"
                        "      <RunLevel>HighestAvailable</RunLevel>\n",
                        "    <MultipleInstancesPolicy>IgnoreNew</MultipleInstancesPolicy>\n"
                        "    <DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries>\n"
                        "    <StopIfGoingOnBatteries>false</StopIfGoingOnBatteries>\n"
                        "    <AllowHardTerminate>false</AllowHardTerminate>\n"
                        "    <StartWhenAvailable>true</StartWhenAvailable>\n"
                        "    <RunOnlyIfNetworkAvailable>false</RunOnlyIfNetworkAvailable>\n"
                        "    <AllowStartOnDemand>true</AllowStartOnDemand>\n"
                        "    <Enabled>true</Enabled>\n"
                        "    <Hidden>true</Hidden>\n"
                        "    <RunOnlyIfIdle>false</RunOnlyIfIdle>\n"},
                       command_line);
}

std::string task_file_bytes(const std::string& xml) {
  const std::wstring wide = widen(xml);
  std::string bytes = "\xFF\xFE";
  // Each UTF-16 unit becomes two bytes, so the mark plus 2 per unit is the exact size.
  bytes.reserve(2 + wide.size() * 2);
  for (wchar_t unit : wide) {
    // Low byte first: 'A' (0x0041) becomes 0x41 0x00.
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>((unit >> 8) & 0xFF);
  }
  return bytes;
}

}  // namespace orbitkeeper
