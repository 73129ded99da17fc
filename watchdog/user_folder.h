#pragma once
// A user's state folder as the watchdog, running as the system's most
// privileged account, may use it. The user owns the folder and may have put
// anything in it: a link to another user's file or to a device, a pipe that
// blocks whoever opens it, a file of gigabytes, or a link in place of the
// folder itself. So the folder is opened once, component by component without
// following a link, and its files are opened through that handle where the
// system allows it, each checked as what it is once open: a folder swapped
// afterwards cannot redirect the watchdog to another. The operating system's
// adapter folder implements it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

namespace orbitkeeper {

/// The most the watchdog reads of one of a user's files; theirs are a few
/// hundred bytes.
inline constexpr std::uintmax_t USER_FILE_MAX_BYTES = 64 * 1024;

/// Where a user's state folder lies: a folder the system keeps for them,
/// taken as it is, and the path below it that the user made.
struct UserFolderPlace {
  std::filesystem::path base;
  std::filesystem::path relative;
};

/// The place of that user's state folder on this system; nullopt when the
/// system knows no such user.
std::optional<UserFolderPlace> user_state_place(const std::string& user);

class UserFolder {
 public:
  /// Opens base/relative for the user named owner: base as it is (the user's
  /// home or profile folder as the system records it, or the folder a test
  /// names), then each component of relative without following a link, each
  /// of them a real directory owned by that user. nullopt when one is missing,
  /// a link, not a directory or someone else's, or the owner is unknown.
  /// Never blocks on what the user made.
  static std::optional<UserFolder> open(const std::filesystem::path& base,
                                        const std::filesystem::path& relative,
                                        const std::string& owner);

  UserFolder(UserFolder&& other) noexcept
      : handle_(std::exchange(other.handle_, -1)),
        path_(std::move(other.path_)),
        owner_(std::move(other.owner_)) {}
  UserFolder& operator=(UserFolder&& other) noexcept {
    if (this != &other) {
      if (handle_ != -1) close_handle(handle_);
      handle_ = std::exchange(other.handle_, -1);
      path_ = std::move(other.path_);
      owner_ = std::move(other.owner_);
    }
    return *this;
  }
  UserFolder(const UserFolder&) = delete;
  UserFolder& operator=(const UserFolder&) = delete;
  ~UserFolder() {
    if (handle_ != -1) close_handle(handle_);
  }

  /// Where the folder was when it was opened, for messages.
  const std::filesystem::path& path() const { return path_; }

  /// The content of the folder's file name, or nullopt, "unreadable", when it
  /// is missing, a link, anything but a regular file (a FIFO, a device, a
  /// folder), owned by anyone but the folder's user, larger than
  /// USER_FILE_MAX_BYTES, or cannot be read. Never blocks.
  std::optional<std::string> read(const std::string& name) const;

  /// Removes the folder's entry name (a link itself, never what it points at).
  /// True when it was removed; false with failure empty when there was none,
  /// false with the reason in failure when it could not be removed.
  bool remove(const std::string& name, std::string& failure) const;

 private:
  /// owner: the owner as the adapter checks it (a user id, a security id).
  UserFolder(std::intptr_t handle, std::filesystem::path path, std::string owner)
      : handle_(handle), path_(std::move(path)), owner_(std::move(owner)) {}
  /// Closes an open folder's handle; the adapter's.
  static void close_handle(std::intptr_t handle);

  std::intptr_t handle_ = -1;  ///< the open folder; -1 when moved from
  std::filesystem::path path_;
  std::string owner_;
};

}  // namespace orbitkeeper
