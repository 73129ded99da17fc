#pragma once
// System services mocked on private buses, for the tests of the D-Bus
// adapters: PrivateBuses starts a "system" and a session dbus-daemon of the
// test's own and points the environment at them (before the code under test
// opens a connection), and DbusMock runs one python3-dbusmock service on one
// of them, started from a template, and drives it through its
// org.freedesktop.DBus.Mock interface.

#include <fcntl.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/platform.h"

extern char** environ;

namespace orbitkeeper::testing {

inline constexpr const char* PYTHON_FOR_DBUSMOCK = "/usr/bin/python3";

/// Why the D-Bus mock tests cannot run on this machine, or "" when they can.
inline std::string dbus_mock_missing() {
  const ProcessResult daemon = run_process({"dbus-daemon", "--version"}, 30);
  if (!daemon.ran || daemon.exit_code != 0) return "dbus-daemon is not installed";
  const ProcessResult probe = run_process({PYTHON_FOR_DBUSMOCK, "-c", "import dbusmock"}, 30);
  if (!probe.ran || probe.exit_code != 0) return "python3-dbusmock is not installed";
  return "";
}

/// Polls until ready() holds or the limit passes; answers ready() at the end.
inline bool wait_for(const std::function<bool()>& ready,
                     std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!ready()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

/// A child started from an argument vector, its standard output on out_fd
/// when given (else discarded) and its standard error discarded. Ended with
/// SIGTERM and reaped when the object goes, and also when the test program
/// dies without cleaning up (setpriv's parent-death signal), so a crashed
/// test leaves no daemon behind.
class ChildProcess {
 public:
  explicit ChildProcess(const std::vector<std::string>& command, int out_fd = -1) {
    std::vector<std::string> args;
    if (access(SETPRIV, X_OK) == 0) args = {SETPRIV, "--pdeathsig", "TERM", "--"};
    args.insert(args.end(), command.begin(), command.end());
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const int quiet = open("/dev/null", O_RDWR | O_CLOEXEC);
    posix_spawn_file_actions_adddup2(&actions, quiet, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out_fd >= 0 ? out_fd : quiet, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, quiet, STDERR_FILENO);
    if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
    close(quiet);
  }
  ~ChildProcess() { end(); }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  /// Whether it has not ended yet.
  bool running() {
    if (pid_ <= 0) return false;
    if (waitpid(pid_, nullptr, WNOHANG) == 0) return true;
    pid_ = 0;  // reaped: the number may belong to someone else from now on
    return false;
  }
  void end() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }

 private:
  static constexpr const char* SETPRIV = "/usr/bin/setpriv";
  pid_t pid_ = 0;
};

/// A connection of the test's own to a bus at an address, for driving mocks.
inline GDBusConnection* connect_to_bus(const std::string& address) {
  return g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
}

/// One dbus-daemon listening on a socket in folder; the session
/// configuration serves for both buses (no policy keeps a mock off it).
class PrivateBus {
 public:
  PrivateBus(const std::filesystem::path& folder, const std::string& name) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    daemon_.emplace(std::vector<std::string>{"dbus-daemon", "--session", "--nofork",
                                             "--address=unix:path=" + (folder / name).string(),
                                             "--print-address=1"},
                    fds[1]);
    close(fds[1]);
    pollfd ready{fds[0], POLLIN, 0};
    while (poll(&ready, 1, 10000) > 0) {
      char c = 0;
      if (read(fds[0], &c, 1) != 1 || c == '\n') break;
      address_ += c;
    }
    close(fds[0]);
    if (!address_.empty()) control_ = connect_to_bus(address_);
  }
  ~PrivateBus() {
    if (control_ != nullptr) {
      g_dbus_connection_close_sync(control_, nullptr, nullptr);
      g_object_unref(control_);
    }
  }
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  bool up() const { return control_ != nullptr; }
  const std::string& address() const { return address_; }
  /// The test's own connection to this bus.
  GDBusConnection* control() const { return control_; }
  /// The process owning the well-known name now, 0 when nobody does.
  pid_t owner(const std::string& name) const {
    GVariant* reply = g_dbus_connection_call_sync(
        control_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "GetConnectionUnixProcessID", g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
    if (reply == nullptr) return 0;
    guint32 pid = 0;
    g_variant_get(reply, "(u)", &pid);
    g_variant_unref(reply);
    return pid_t(pid);
  }

 private:
  std::optional<ChildProcess> daemon_;
  std::string address_;
  GDBusConnection* control_ = nullptr;
};

enum class Bus { system, session };

/// The two buses of one test suite. While it lives, DBUS_SYSTEM_BUS_ADDRESS
/// and DBUS_SESSION_BUS_ADDRESS name them; the former values come back after.
class PrivateBuses {
 public:
  PrivateBuses()
      : folder_(make_folder()), system_(folder_.path, "system"), session_(folder_.path, "session") {
    for (const char* name : {"DBUS_SYSTEM_BUS_ADDRESS", "DBUS_SESSION_BUS_ADDRESS"}) {
      const char* value = std::getenv(name);
      saved_.push_back({name, value != nullptr ? std::optional<std::string>(value) : std::nullopt});
    }
    if (!up()) return;
    setenv("DBUS_SYSTEM_BUS_ADDRESS", system_.address().c_str(), 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", session_.address().c_str(), 1);
  }
  ~PrivateBuses() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }

  bool up() const { return system_.up() && session_.up(); }
  PrivateBus& bus(Bus which) { return which == Bus::system ? system_ : session_; }
  /// A folder that lives as long as the buses (their sockets are in it).
  const std::filesystem::path& folder() const { return folder_.path; }

 private:
  struct Folder {
    std::filesystem::path path;
    ~Folder() {
      std::error_code error;
      std::filesystem::remove_all(path, error);
    }
  };
  static Folder make_folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "orbitkeeper-bus-XXXXXX").string();
    return Folder{mkdtemp(pattern.data()) != nullptr ? pattern : ""};
  }

  Folder folder_;
  PrivateBus system_;
  PrivateBus session_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

/// One mocked service: python3-dbusmock with a template (a name such as
/// "logind", or a template file's path) and its parameters as JSON, on one
/// of the buses. Ready once its bus name is owned; ended with the object.
class DbusMock {
 public:
  DbusMock(PrivateBuses& buses, Bus bus, std::string bus_name, const std::string& template_name,
           const std::string& parameters_json = "{}")
      : bus_(buses.bus(bus)), name_(std::move(bus_name)) {
    process_.emplace(std::vector<std::string>{PYTHON_FOR_DBUSMOCK, "-m", "dbusmock",
                                              bus == Bus::system ? "--system" : "--session", "-t",
                                              template_name, "-p", parameters_json});
    // Its own name: a mock still going away may hold the name a moment.
    ready_ = wait_for([this] { return owned_by_us() || !process_->running(); }) && owned_by_us();
  }
  ~DbusMock() { stop(); }
  DbusMock(const DbusMock&) = delete;
  DbusMock& operator=(const DbusMock&) = delete;

  /// Whether the service came up and owns its name.
  bool ready() const { return ready_; }
  const std::string& name() const { return name_; }

  /// Ends the service and waits until its name is gone from the bus.
  void stop() {
    if (!process_) return;
    process_->end();
    process_.reset();
    wait_for([this] { return bus_.owner(name_) == 0; });
  }

  /// Calls a method of the service; the reply, or nullptr after recording a
  /// test failure with the error. Takes parameters (floating is sunk).
  GVariant* call(const std::string& path, const std::string& interface, const std::string& method,
                 GVariant* parameters, const GVariantType* reply_type = nullptr) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        bus_.control(), name_.c_str(), path.c_str(), interface.c_str(), method.c_str(), parameters,
        reply_type, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    if (reply == nullptr) {
      ADD_FAILURE() << interface << "." << method << " on " << path << ": "
                    << (error != nullptr ? error->message : "no reply");
      if (error != nullptr) g_error_free(error);
    }
    return reply;
  }
  /// call() for methods whose answer does not matter.
  void invoke(const std::string& path, const std::string& interface, const std::string& method,
              GVariant* parameters) {
    if (GVariant* reply = call(path, interface, method, parameters)) g_variant_unref(reply);
  }
  /// A method of the mock's own interface (templates add theirs there:
  /// AddSession, AddWiFiDevice, ...).
  GVariant* mock(const std::string& path, const std::string& method, GVariant* parameters,
                 const GVariantType* reply_type = nullptr) {
    return call(path, MOCK_INTERFACE, method, parameters, reply_type);
  }
  /// mock() for methods answering one text or object path.
  std::string mock_text(const std::string& path, const std::string& method, GVariant* parameters) {
    GVariant* reply = mock(path, method, parameters, G_VARIANT_TYPE("(s)"));
    if (reply == nullptr) return "";
    const gchar* text = nullptr;
    g_variant_get(reply, "(&s)", &text);
    std::string result = text;
    g_variant_unref(reply);
    return result;
  }

  /// Emits a signal from the object at path; arguments are floating values
  /// matching signature.
  void emit_signal(const std::string& path, const std::string& interface, const std::string& name,
                   const std::string& signature, const std::vector<GVariant*>& arguments) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("av"));
    for (GVariant* argument : arguments) g_variant_builder_add(&builder, "v", argument);
    invoke(path, MOCK_INTERFACE, "EmitSignal",
           g_variant_new("(sssav)", interface.c_str(), name.c_str(), signature.c_str(), &builder));
  }
  /// Adds an object with properties (a{sv}) and methods (a(ssss): name, in
  /// and out signature, Python code).
  void add_object(const std::string& path, const std::string& interface, GVariant* properties,
                  GVariant* methods) {
    invoke("/", MOCK_INTERFACE, "AddObject",
           g_variant_new("(ss@a{sv}@a(ssss))", path.c_str(), interface.c_str(), properties, methods));
  }
  /// Adds one method to the object at path.
  void add_method(const std::string& path, const std::string& interface, const std::string& name,
                  const std::string& in_signature, const std::string& out_signature,
                  const std::string& code) {
    invoke(path, MOCK_INTERFACE, "AddMethod",
           g_variant_new("(sssss)", interface.c_str(), name.c_str(), in_signature.c_str(),
                         out_signature.c_str(), code.c_str()));
  }
  /// Sets a property through org.freedesktop.DBus.Properties, which emits
  /// PropertiesChanged as a service does.
  void set_property(const std::string& path, const std::string& interface, const std::string& name,
                    GVariant* value) {
    invoke(path, "org.freedesktop.DBus.Properties", "Set",
           g_variant_new("(ssv)", interface.c_str(), name.c_str(), value));
  }

  /// The arguments of every call of method on the object at path since the
  /// last clear_calls, oldest first; each entry is an array of variants
  /// (owned by the caller: g_variant_unref).
  std::vector<GVariant*> method_calls(const std::string& path, const std::string& method) {
    std::vector<GVariant*> calls;
    GVariant* reply = mock(path, "GetMethodCalls", g_variant_new("(s)", method.c_str()),
                           G_VARIANT_TYPE("(a(tav))"));
    if (reply == nullptr) return calls;
    GVariant* list = g_variant_get_child_value(reply, 0);
    for (gsize i = 0; i < g_variant_n_children(list); ++i) {
      GVariant* call_entry = g_variant_get_child_value(list, i);
      calls.push_back(g_variant_get_child_value(call_entry, 1));
      g_variant_unref(call_entry);
    }
    g_variant_unref(list);
    g_variant_unref(reply);
    return calls;
  }
  /// The names of every method called on the object at path since the last
  /// clear_calls, oldest first.
  std::vector<std::string> called_methods(const std::string& path) {
    std::vector<std::string> names;
    GVariant* reply = mock(path, "GetCalls", nullptr, G_VARIANT_TYPE("(a(tsav))"));
    if (reply == nullptr) return names;
    GVariantIter* iter = nullptr;
    g_variant_get(reply, "(a(tsav))", &iter);
    guint64 when = 0;
    const gchar* method = nullptr;
    GVariantIter* arguments = nullptr;
    while (g_variant_iter_loop(iter, "(t&sav)", &when, &method, &arguments)) names.push_back(method);
    g_variant_iter_free(iter);
    g_variant_unref(reply);
    return names;
  }
  void clear_calls(const std::string& path) { invoke(path, MOCK_INTERFACE, "ClearCalls", nullptr); }

  static constexpr const char* MOCK_INTERFACE = "org.freedesktop.DBus.Mock";

 private:
  bool owned_by_us() { return process_->pid() > 0 && bus_.owner(name_) == process_->pid(); }

  PrivateBus& bus_;
  std::string name_;
  std::optional<ChildProcess> process_;
  bool ready_ = false;
};

/// A suite of tests on private buses (started once for the suite), skipped
/// with the reason when dbus-daemon or python3-dbusmock is missing.
class DbusMockTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    missing_ = dbus_mock_missing();
    if (missing_.empty()) buses_ = std::make_unique<PrivateBuses>();
  }
  static void TearDownTestSuite() { buses_.reset(); }
  void SetUp() override {
    if (!missing_.empty()) GTEST_SKIP() << missing_;
    ASSERT_TRUE(buses_->up()) << "a private dbus-daemon did not start";
  }
  static PrivateBuses& buses() { return *buses_; }

 private:
  static inline std::string missing_;
  static inline std::unique_ptr<PrivateBuses> buses_;
};

}  // namespace orbitkeeper::testing
