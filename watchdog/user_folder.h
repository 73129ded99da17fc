#pragma once
// A user's state folder as the watchdog, running as root, may use it. The
// user owns the folder and may have put anything in it: a link to another
// user's file or to /dev/zero, a FIFO that blocks whoever opens it, a file of
// gigabytes, or a link in place of the folder itself. So the folder is opened
// once, component by component without following a link, and each file is
// opened relative to that handle: a folder swapped afterwards cannot redirect
// root to another. The operating system's adapter folder implements it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace orbitkeeper {

/// The most the watchdog reads of one of a user's files; theirs are a few
/// hundred bytes.
inline constexpr std::uintmax_t USER_FILE_MAX_BYTES = 64 * 1024;

class UserFolder {
 public:
  /// Opens base/relative for the user owner_uid: base as it is (the user's
  /// home from the password database, or the folder a test names), then each
  /// component of relative without following a link, each of them a real
  /// directory owned by that user. nullopt when one is missing, a link, not a
  /// directory or someone else's. Never blocks on what the user made.
  static std::optional<UserFolder> open(const std::filesystem::path& base,
                                        const std::filesystem::path& relative,
                                        std::uint32_t owner_uid);

  UserFolder(UserFolder&& other) noexcept;
  UserFolder& operator=(UserFolder&& other) noexcept;
  UserFolder(const UserFolder&) = delete;
  UserFolder& operator=(const UserFolder&) = delete;
  ~UserFolder();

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
  UserFolder(int handle, std::filesystem::path path, std::uint32_t owner_uid);

  int handle_ = -1;
  std::filesystem::path path_;
  std::uint32_t owner_uid_ = 0;
};

}  // namespace orbitkeeper
