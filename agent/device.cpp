#include "agent/device.h"

#include <cstdio>
#include <cstdlib>

#include <openssl/rand.h>

#include "common/text/unicode_text.h"
#include "common/json.h"
#include "common/paths.h"
#include "common/platform.h"

namespace orbitkeeper {

std::string cut_utf8(const std::string& text, size_t max_chars) {
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // A byte that is not a continuation byte starts a new character.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (chars == max_chars) return text.substr(0, i);
      ++chars;
    }
  }
  return text;
}

std::string random_uuid() {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no random bytes for a UUID");
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  char text[37];
  std::snprintf(text, sizeof text,
                "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", bytes[0],
                bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8],
                bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
  return text;
}

std::string system_device_name() {
  const char* computer = std::getenv("COMPUTERNAME");
  std::string name = trim(computer != nullptr && *computer ? computer : node_name());
  if (!name.empty()) return cut_utf8(name, MAX_NAME_LENGTH);
  std::string host = trim(node_name());
  if (host.empty()) host = "PC";
  return cut_utf8(host.substr(0, host.find('.')), MAX_NAME_LENGTH);
}

void save_device(const DeviceRecord& record) {
  ensure_state_dir();
  Json file = Json::object();
  file["device_id"] = record.device_id;
  file["name"] = record.name;
  file["os"] = record.os;
  write_text_file(device_path(), dump_ascii(file), /*owner_only=*/true);
}

DeviceRecord load_or_create_device() {
  if (auto stored = read_json_object_file(device_path())) {
    std::string id = json_string(*stored, "device_id").value_or("");
    if (!id.empty()) {
      return {id, json_string(*stored, "name").value_or(""), json_string(*stored, "os").value_or("")};
    }
  }
  DeviceRecord record{random_uuid(), system_device_name(), os_label()};
  save_device(record);
  return record;
}

std::string device_name() {
  auto stored = read_json_object_file(device_path());
  if (!stored) return {};
  return json_string(*stored, "name").value_or("");
}

std::string set_device_name(const std::string& name) {
  std::string cleaned = cut_utf8(trim(name), MAX_NAME_LENGTH);
  DeviceRecord record = load_or_create_device();
  if (!cleaned.empty()) {
    record.name = cleaned;
    save_device(record);
  }
  return record.name;
}

}  // namespace orbitkeeper
