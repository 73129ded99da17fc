// The installed build where it is installed: the probe program is copied into
// a temporary prefix and run there, with the state folders pointed into the
// test's own temporary folder. An installed build takes its system state from
// /var/lib and, on a managed install, its state folder from the user's home
// in the password database, whatever the environment says; so where those
// matter the probe runs in a mount namespace of its own, with the test's
// folders bound over /var/lib and over that home, and the machine's own stay
// untouched.

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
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
  /// Copies the probe to prefix/relative_exe and runs it with args; with
  /// isolated, in a mount namespace where var_lib() stands for /var/lib and
  /// home() for the user's home.
  ProbeAnswer run_installed(const fs::path& relative_exe, std::vector<std::string> args = {},
                            bool isolated = false) {
    fs::path exe = root_ / "prefix" / relative_exe;
    fs::create_directories(exe.parent_path());
    fs::copy_file(ORBITKEEPER_FROZEN_PROBE, exe, fs::copy_options::overwrite_existing);
    args.insert(args.begin(), exe.string());
    if (isolated) {
      auto account = current_user_account();
      EXPECT_TRUE(account && !account->home.empty()) << "no home in the password database";
      fs::create_directories(home());
      fs::create_directories(var_lib());
      args.insert(args.begin(),
                  {"unshare", "--mount", "--propagation", "private", "sh", "-c",
                   "mount --bind \"$1\" \"$2\" && mount --bind \"$3\" /var/lib && shift 3 && exec \"$@\"",
                   "sh", home().string(), account ? account->home.string() : "/nonexistent",
                   var_lib().string()});
    }
    ProcessResult result = run_process(args, 30, /*with_errors=*/true);
    EXPECT_TRUE(result.ran);
    EXPECT_EQ(result.exit_code, 0) << result.output;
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
  /// What the isolated probe sees as the user's home and as /var/lib.
  fs::path home() const { return root_ / "home"; }
  fs::path var_lib() const { return root_ / "var-lib"; }
  /// The state folder a managed install's probe uses, as the test sees it.
  fs::path home_state() const { return home() / ".local" / "state" / "Orbitkeeper"; }
  void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    write_text_file(path, text);
  }
  /// A mount namespace with bind mounts needs root.
  static bool can_isolate() { return ::geteuid() == 0; }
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
  if (!can_isolate()) GTEST_SKIP() << "the probe's own /var/lib and home need root";
  const PinCase& c = GetParam();
  if (c.managed) write(var_lib() / "Orbitkeeper" / "managed.marker", "");
  if (!c.configured.empty()) {
    write((c.managed ? home_state() : state()) / "config.json", dump_ascii(Json{{"server_url", c.configured}}));
  }
  ProbeAnswer answer = run_installed(
      "bin/Orbitkeeper", c.dev_flag ? std::vector<std::string>{"--dev"} : std::vector<std::string>{}, true);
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

/// Where a case puts the managed marker.
enum class Marker { None, SystemFolder, ProgramData };
/// Where the probe's state folder should be.
enum class StateAt { LocalAppData, XdgStateHome, PasswordHome };

struct SwitchCase {
  std::string name;
  Marker marker;
  bool xdg_only;  ///< XDG_STATE_HOME set and LOCALAPPDATA not (else LOCALAPPDATA set)
  StateAt state_at;
  bool managed;
  bool dev_mode;  ///< config.json in the probe's state folder says "dev_mode": true
};

void PrintTo(const SwitchCase& c, std::ostream* os) { *os << c.name; }

class UserSwitches : public InstalledLayoutTest, public ::testing::WithParamInterface<SwitchCase> {
 protected:
  void TearDown() override {
    unsetenv("XDG_STATE_HOME");
    InstalledLayoutTest::TearDown();
  }
};

// What a user can set for their own agent (its environment, config.json)
// neither moves a managed install's folders nor switches on dev mode; an
// unmanaged installed build keeps honouring them, and no variable makes an
// installed build managed or unmanaged.
TEST_P(UserSwitches, DoNotMoveOrWeakenAManagedInstall) {
  if (!can_isolate()) GTEST_SKIP() << "the probe's own /var/lib and home need root";
  const SwitchCase& c = GetParam();
  const fs::path xdg = root_ / "xdg";
  if (c.xdg_only) {
    unsetenv("LOCALAPPDATA");
    setenv("XDG_STATE_HOME", xdg.c_str(), 1);
  }
  if (c.marker == Marker::SystemFolder) write(var_lib() / "Orbitkeeper" / "managed.marker", "");
  if (c.marker == Marker::ProgramData) write(system_state() / "managed.marker", "");
  // Every place a state folder could be says dev mode; only the one in use counts.
  for (const auto& folder : {home_state(), xdg / "Orbitkeeper", state()}) {
    write(folder / "config.json", R"({"dev_mode": true})");
  }
  ProbeAnswer answer = run_installed("bin/Orbitkeeper", {}, true);
  // The probe names the home it was given by the home's own name.
  auto account = current_user_account();
  ASSERT_TRUE(account.has_value());
  const fs::path expected_state = c.state_at == StateAt::PasswordHome
                                      ? account->home / ".local" / "state" / "Orbitkeeper"
                                  : c.state_at == StateAt::XdgStateHome ? xdg / "Orbitkeeper"
                                                                        : state();
  EXPECT_EQ(fs::path(answer.values["state"]), expected_state);
  EXPECT_EQ(answer.values["system state"], "/var/lib/Orbitkeeper");
  EXPECT_EQ(answer.values["managed"], c.managed ? "yes" : "no");
  EXPECT_EQ(answer.values["dev mode"], c.dev_mode ? "yes" : "no");
}

INSTANTIATE_TEST_SUITE_P(
    InstalledBuild, UserSwitches,
    ::testing::Values(
        // PROGRAMDATA names a folder without the marker in every case.
        SwitchCase{"ManagedIgnoresLocalAppDataProgramDataAndDevMode", Marker::SystemFolder, false,
                   StateAt::PasswordHome, true, false},
        SwitchCase{"ManagedIgnoresXdgStateHome", Marker::SystemFolder, true, StateAt::PasswordHome, true, false},
        SwitchCase{"ProgramDataCannotMakeManaged", Marker::ProgramData, false, StateAt::LocalAppData, false,
                   true},
        SwitchCase{"UnmanagedKeepsLocalAppDataAndDevMode", Marker::None, false, StateAt::LocalAppData, false,
                   true},
        SwitchCase{"UnmanagedKeepsXdgStateHome", Marker::None, true, StateAt::XdgStateHome, false, true}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace orbitkeeper
