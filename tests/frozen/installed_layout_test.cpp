// The installed build where it is installed: the probe program is copied into
// a temporary prefix and run there, with the state folders pointed into the
// test's own temporary folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <string>

#include "common/json.h"
#include "common/platform.h"
#include "common/service_address.h"
#include "tests/support/temp_state.h"

namespace orbitkeeper {
namespace {

namespace fs = std::filesystem;

/// The probe's answer: its "name: value" lines, and its log lines in order.
struct ProbeAnswer {
  std::map<std::string, std::string> values;
  std::vector<std::string> log;
};

class InstalledLayoutTest : public testing::TempStateTest {
 protected:
  /// Copies the probe to prefix/relative_exe and runs it with args.
  ProbeAnswer run_installed(const fs::path& relative_exe, std::vector<std::string> args = {}) {
    fs::path exe = root_ / "prefix" / relative_exe;
    fs::create_directories(exe.parent_path());
    fs::copy_file(ORBITKEEPER_FROZEN_PROBE, exe, fs::copy_options::overwrite_existing);
    args.insert(args.begin(), exe.string());
    ProcessResult result = run_process(args, 30);
    EXPECT_TRUE(result.ran);
    EXPECT_EQ(result.exit_code, 0);
    ProbeAnswer answer;
    size_t start = 0;
    while (start < result.output.size()) {
      size_t end = result.output.find('\n', start);
      if (end == std::string::npos) end = result.output.size();
      std::string line = result.output.substr(start, end - start);
      start = end + 1;
      auto colon = line.find(": ");
      if (colon == std::string::npos) continue;
      std::string name = line.substr(0, colon), value = line.substr(colon + 2);
      if (name == "log") {
        answer.log.push_back(value);
      } else {
        answer.values[name] = value;
      }
    }
    EXPECT_EQ(answer.values["frozen"], "yes") << "the probe was not built as an installed build";
    return answer;
  }
  fs::path prefix() const { return root_ / "prefix"; }
  void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    write_text_file(path, text);
  }
};

struct LayoutCase {
  std::string name;
  std::string exe;               ///< the probe's place under the prefix
  std::string version_file;      ///< where version.txt goes under the prefix ("" for none)
  std::string version_text;
  std::string expected_resources;  ///< under the prefix
  std::string expected_version;
};

// Cases print by name in test output.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class ResourceLookup : public InstalledLayoutTest,
                       public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(ResourceLookup, FindsItsResourcesAndVersion) {
  const LayoutCase& c = GetParam();
  if (!c.version_file.empty()) write(prefix() / c.version_file, c.version_text);
  if (c.expected_resources == "share/orbitkeeper") fs::create_directories(prefix() / "share/orbitkeeper");
  ProbeAnswer answer = run_installed(c.exe);
  EXPECT_EQ(fs::path(answer.values["resources"]), prefix() / c.expected_resources);
  EXPECT_EQ(answer.values["version"], c.expected_version);
}

INSTANTIATE_TEST_SUITE_P(
    InstalledBuild, ResourceLookup,
    ::testing::Values(
        LayoutCase{"ShareBesideBin", "bin/Orbitkeeper", "share/orbitkeeper/version.txt", "1.4.2",
                   "share/orbitkeeper", "1.4.2"},
        LayoutCase{"VersionTrimmed", "bin/Orbitkeeper", "share/orbitkeeper/version.txt",
                   " \t1.4.2\r\n\n", "share/orbitkeeper", "1.4.2"},
        LayoutCase{"NoShareFallsBackToTheExecutablesFolder", "app/Orbitkeeper",
                   "app/version.txt", "2.0.0\n", "app", "2.0.0"},
        LayoutCase{"ShareWinsOverTheExecutablesFolder", "bin/Orbitkeeper",
                   "bin/version.txt", "9.9.9", "share/orbitkeeper", "dev"},
        LayoutCase{"MissingVersionIsDev", "bin/Orbitkeeper", "", "", "share/orbitkeeper", "dev"},
        LayoutCase{"BlankVersionIsDev", "bin/Orbitkeeper", "share/orbitkeeper/version.txt",
                   " \n\t\n", "share/orbitkeeper", "dev"}),
    [](const auto& info) { return info.param.name; });

struct PinCase {
  std::string name;
  bool managed;
  bool dev_flag;
  std::string configured;  ///< server_url in config.json ("" for no config.json)
  std::string expected_server;
  bool logs_ignoring;
};

void PrintTo(const PinCase& c, std::ostream* os) { *os << c.name; }

class ServerPin : public InstalledLayoutTest, public ::testing::WithParamInterface<PinCase> {};

TEST_P(ServerPin, ManagedInstallTalksToProductionUnlessDev) {
  const PinCase& c = GetParam();
  if (c.managed) write(system_state() / "managed.marker", "");
  if (!c.configured.empty()) {
    write(state() / "config.json", dump_ascii(Json{{"server_url", c.configured}}));
  }
  ProbeAnswer answer =
      run_installed("bin/Orbitkeeper", c.dev_flag ? std::vector<std::string>{"--dev"}
                                                  : std::vector<std::string>{});
  EXPECT_EQ(answer.values["server"], c.expected_server);
  std::vector<std::string> expected_log;
  if (c.logs_ignoring) {
    expected_log.push_back("Ignoring server_url=" + c.configured +
                           " from config.json (managed install talks to " +
                           PRODUCTION_SERVER_URL + ").");
  }
  EXPECT_EQ(answer.log, expected_log);
}

INSTANTIATE_TEST_SUITE_P(
    InstalledBuild, ServerPin,
    ::testing::Values(
        PinCase{"ManagedIgnoresAnotherServer", true, false, "https://other.example", PRODUCTION_SERVER_URL,
                true},
        PinCase{"ManagedWithDevTalksToTheDevelopmentService", true, true, "https://other.example",
                DEV_SERVER_URL, false},
        PinCase{"ManagedAlreadyOnProductionSaysNothing", true, false, PRODUCTION_SERVER_URL,
                PRODUCTION_SERVER_URL, false},
        PinCase{"ManagedWithoutConfigUsesProduction", true, false, "", PRODUCTION_SERVER_URL, false},
        PinCase{"UnmanagedKeepsTheConfiguredServer", false, false, "https://other.example",
                "https://other.example", false}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace orbitkeeper
