#pragma once
// The device identity: a random identifier made once, a friendly name and the
// operating-system label, kept in device.json in the state folder.

#include <string>

namespace orbitkeeper {

inline constexpr size_t MAX_NAME_LENGTH = 120;

struct DeviceRecord {
  std::string device_id;
  std::string name;
  std::string os;
};

/// The stored record when device.json holds a non-empty device_id; otherwise a
/// new identity, saved. Throws when the new identity cannot be written.
DeviceRecord load_or_create_device();

/// Writes device.json whole. Throws on failure.
void save_device(const DeviceRecord& record);

/// The stored friendly name, or "" when there is no readable file or name.
std::string device_name();

/// Trims and cuts the name to 120 characters and stores it when not empty;
/// returns the name now stored.
std::string set_device_name(const std::string& name);

/// The computer's name: COMPUTERNAME, else the node name, else the host name up
/// to its first full stop ("PC" when empty); trimmed and cut to 120 characters.
std::string system_device_name();

/// A random version 4 UUID in its 36-character text form.
std::string random_uuid();

/// At most max_chars Unicode characters of text (never splits a character).
std::string cut_utf8(const std::string& text, size_t max_chars);

}  // namespace orbitkeeper
