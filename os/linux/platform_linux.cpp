#include <fcntl.h>
#include <pthread.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "common/platform.h"

extern char** environ;

namespace orbitkeeper {

std::string executable_path() {
  char buffer[4096];
  ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0) return {};
  return std::string(buffer, static_cast<size_t>(length));
}

bool try_acquire_machine_lock(const std::string& name) {
  // An abstract Unix socket is machine-wide (per network namespace), needs no
  // file, and the kernel releases the name the moment the process ends.
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  size_t length = std::min(name.size(), sizeof(address.sun_path) - 1);
  std::memcpy(address.sun_path + 1, name.data(), length);  // sun_path[0] = 0: abstract
  auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0) {
    ::close(fd);
    return false;
  }
  return true;  // the descriptor is kept open for the life of the process
}

namespace {

// Appends what the descriptor holds now, without blocking; false once it is
// at its end (or broken), true while more may come.
bool read_available(int fd, std::string& out) {
  char buffer[4096];
  while (true) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got > 0) {
      out.append(buffer, static_cast<size_t>(got));
    } else if (got == 0) {
      return false;
    } else if (errno != EINTR) {
      return errno == EAGAIN || errno == EWOULDBLOCK;
    }
  }
}

}  // namespace

ProcessResult run_process(const std::vector<std::string>& argv, double timeout_seconds,
                          bool with_errors) {
  ProcessResult result;
  if (argv.empty()) return result;
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return result;

  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  // Spawned rather than forked: the agent holds screen images and a web
  // engine, and a fork would copy its page tables for every nmcli run. The
  // child gets a process group of its own, so a time-out also ends whatever
  // it started; standard output (and errors when asked) into the pipe, no
  // standard input.
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  if (with_errors) {
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDERR_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  }
  pid_t pid = -1;
  const int spawned = ::posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (spawned != 0) {  // no such program, or no process to be had: it did not run
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    return result;
  }
  ::close(pipe_fds[1]);
  int out_fd = pipe_fds[0];
  ::fcntl(out_fd, F_SETFL, O_NONBLOCK);
  // The child's end is watched by itself, not through the end of its output:
  // a child that closes its output but runs on is still bound by the time-out,
  // and one whose children keep the output open is not waited for past its end.
  // Without a pidfd (an old kernel) the end is looked for every 50 ms.
  int exit_fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));

  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_seconds);
  int status = 0;
  bool reaped = false;
  while (true) {
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      reaped = true;
      break;
    }
    if (done < 0 && errno != EINTR) break;  // reaped elsewhere: its status is lost
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd waiting[2] = {{exit_fd, POLLIN, 0}, {out_fd, POLLIN, 0}};
    int wait_ms = static_cast<int>(exit_fd >= 0 ? left.count() : std::min<long>(left.count(), 50));
    if (::poll(waiting, 2, wait_ms) < 0) continue;  // EINTR: look again
    if (out_fd >= 0 && waiting[1].revents != 0 && !read_available(out_fd, result.output)) {
      ::close(out_fd);
      out_fd = -1;  // poll skips a negative descriptor
    }
  }
  if (exit_fd >= 0) ::close(exit_fd);
  if (reaped && out_fd >= 0) read_available(out_fd, result.output);  // written just before it ended
  if (out_fd >= 0) ::close(out_fd);
  if (!reaped) {
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);  // in case it had not yet made its group
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.output.clear();
    return result;
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) != 127) {
    result.ran = true;
    result.exit_code = WEXITSTATUS(status);
  }
  return result;
}

namespace {

// One password-database lookup (by name or by id) into an account.
template <typename Lookup>
std::optional<UserAccount> look_up_account(Lookup lookup) {
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (lookup(&entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_name == nullptr) {
    return std::nullopt;
  }
  return UserAccount{found->pw_name, static_cast<std::uint32_t>(found->pw_uid),
                     found->pw_dir != nullptr ? found->pw_dir : ""};
}

}  // namespace

std::optional<UserAccount> user_account(const std::string& name) {
  return look_up_account([&](passwd* entry, char* buffer, size_t size, passwd** found) {
    return ::getpwnam_r(name.c_str(), entry, buffer, size, found);
  });
}

std::optional<UserAccount> current_user_account() {
  return look_up_account([](passwd* entry, char* buffer, size_t size, passwd** found) {
    return ::getpwuid_r(::geteuid(), entry, buffer, size, found);
  });
}

bool replace_file(const std::filesystem::path& from, const std::filesystem::path& to,
                  std::string& failure) {
  if (::rename(from.c_str(), to.c_str()) == 0) return true;
  failure = std::strerror(errno);
  return false;
}

void restrict_to_owner(const std::filesystem::path& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const bool folder = fs::is_directory(path, ec);
  fs::permissions(path,
                  folder ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write,
                  fs::perm_options::replace, ec);
  if (ec) throw std::system_error(ec, "restrict " + path.string());
}

std::filesystem::path default_state_root() {
  const char* xdg = std::getenv("XDG_STATE_HOME");
  if (xdg != nullptr && *xdg != '\0') return xdg;
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home != nullptr && *home != '\0' ? home : "/") / state_root_in_home();
}

std::filesystem::path state_root_in_home() { return std::filesystem::path(".local") / "state"; }

std::filesystem::path default_system_state_root() { return "/var/lib"; }

void set_current_thread_name(const std::string& name) {
  ::pthread_setname_np(::pthread_self(), name.substr(0, 15).c_str());
}

void set_environment_default(const std::string& name, const std::string& value) {
  ::setenv(name.c_str(), value.c_str(), /*overwrite=*/0);
}

std::string node_name() {
  utsname info{};
  if (::uname(&info) != 0) return {};
  return info.nodename;
}

std::string os_label() {
  // "Linux" followed by the distribution's name and version, as os-release gives it.
  std::ifstream release("/etc/os-release");
  std::string line;
  while (std::getline(release, line)) {
    if (line.rfind("PRETTY_NAME=", 0) != 0) continue;
    std::string value = line.substr(12);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'')) {
      value = value.substr(1, value.size() - 2);
    }
    if (!value.empty()) return "Linux " + value;
  }
  return "Linux";
}

std::tm local_calendar_time(std::time_t when) {
  std::tm tm{};
  ::localtime_r(&when, &tm);
  return tm;
}

std::optional<long> utc_offset_seconds(std::time_t when) {
  std::tm tm{};
  if (::localtime_r(&when, &tm) == nullptr) return std::nullopt;
  return tm.tm_gmtoff;
}

}  // namespace orbitkeeper
