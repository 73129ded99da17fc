/*
 * Keeps a marked section of the hosts file that blocks the names in the service's active rules.
 * domain_policy picks the valid names, render rebuilds the file text around a single BEGIN/END
 * section, and apply writes that text through a synced temporary file under a lock. apply refuses
 * to write when the file changed in the meantime. DomainHosts::reconcile drives these on each
 * poll: it keeps the last section for a lease after a failed poll, flushes the DNS cache once a
 * change is made, and logs each invalid name once.
 */
#include "watchdog/domain_hosts.h"

#include <algorithm>
#include <set>

#include "common/platform.h"
#include "common/service_address.h"

namespace orbitkeeper {

namespace fs = std::filesystem;

namespace {

constexpr const char* INVALID_POLICY = "Invalid domain policy";

// One DNS label is 1 to 63 lower-case ASCII letters, digits or hyphens, with no hyphen at either
// end; upper-case is rejected, not folded, so "Ads" fails.
bool valid_label(const std::string& label) {
  if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
  return std::all_of(label.begin(), label.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
  });
}

bool ends_with(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Text that is all white space gives an empty string, so " \r\n" becomes "".
std::string trimmed(const std::string& text) {
  const char* space = " \t\r\n\f\v";
  auto first = text.find_first_not_of(space);
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(space) - first + 1);
}

// Lines with their own endings; a last line without one is kept as it is.
std::vector<std::string> split_lines(const std::string& content) {
  // Each piece keeps its "\n" (and any "\r" before it), so joining the pieces rebuilds content
  // exactly; "a\nb" gives "a\n" and "b".
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < content.size()) {
    size_t end = content.find('\n', start);
    end = end == std::string::npos ? content.size() : end + 1;
    lines.push_back(content.substr(start, end - start));
    start = end;
  }
  return lines;
}

// The host names a user's line maps: every word after the address, comments
// dropped, read as lower-case ASCII.
std::vector<std::string> mapped_names(std::string line) {
  // With no '#', npos keeps the whole line.
  line = line.substr(0, line.find('#'));
  std::vector<std::string> words;
  std::string word;
  auto flush = [&] {
    if (!word.empty()) words.push_back(word);
    word.clear();
  };
  for (char c : line) {
    auto byte = static_cast<unsigned char>(c);
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
      flush();
    } else if (byte < 0x80) {
      word += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
  }
  flush();
  if (!words.empty()) words.erase(words.begin());
  return words;
}

bool read_bytes(const fs::path& path, std::string& out) {
  auto text = read_text_file(path);
  if (!text) return false;
  out = std::move(*text);
  return true;
}

}  // namespace

bool valid_host(const std::string& host) {
  if (host.empty() || host.size() > 253 || host.find('.') == std::string::npos) return false;
  size_t start = 0;
  bool all_digits = true;
  while (true) {
    size_t dot = host.find('.', start);
    std::string label = host.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    if (!valid_label(label)) return false;
    all_digits = all_digits && std::all_of(label.begin(), label.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  if (all_digits) return false;
  const std::string own = OWN_HOST;
  return host != own && !ends_with(host, "." + own);
}

// Sorting and dropping duplicates first makes the section the same for any order of hosts. Text
// outside the old section is kept byte for byte. More than one marker, or END before BEGIN, throws
// rather than guessing where the section lies.
std::string render(const std::string& current, std::vector<std::string> hosts) {
  std::sort(hosts.begin(), hosts.end());
  hosts.erase(std::unique(hosts.begin(), hosts.end()), hosts.end());
  if (hosts.size() > HOSTS_POLICY_MAX || !std::all_of(hosts.begin(), hosts.end(), valid_host)) {
    throw HostsError(INVALID_POLICY);
  }

  const std::vector<std::string> lines = split_lines(current);
  std::vector<size_t> begins, ends;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string line = trimmed(lines[i]);
    if (line == BEGIN) begins.push_back(i);
    if (line == END) ends.push_back(i);
  }
  std::vector<std::string> outside;
  if (begins.empty() && ends.empty()) {
    outside = lines;
  } else {
    if (begins.size() != 1 || ends.size() != 1 || begins[0] > ends[0]) {
      throw HostsError("Malformed Orbitkeeper hosts section; leaving file unchanged");
    }
    outside.assign(lines.begin(), lines.begin() + static_cast<long>(begins[0]));
    outside.insert(outside.end(), lines.begin() + static_cast<long>(ends[0]) + 1, lines.end());
  }

  const std::set<std::string> wanted(hosts.begin(), hosts.end());
  // A requested name already mapped by a user's line outside the section throws, so that entry
  // stays the user's.
  for (const auto& line : outside) {
    for (const auto& name : mapped_names(line)) {
      if (wanted.count(name) != 0) {
        throw HostsError("A requested hostname has an existing user-owned hosts entry");
      }
    }
  }

  std::string result;
  for (const auto& line : outside) result += line;
  // With no hosts, the old section is removed and nothing is added.
  if (hosts.empty()) return result;
  // Any CRLF in the file makes every added line end in CRLF.
  const std::string eol = current.find("\r\n") != std::string::npos ? "\r\n" : "\n";
  // A last line without an ending gets one, so BEGIN starts on its own line.
  if (!result.empty() && result.back() != '\n') result += eol;
  result += BEGIN + eol;
  // Each name is blocked for both IPv4 and IPv6, giving two lines per host.
  for (const auto& host : hosts) result += "0.0.0.0 " + host + eol + ":: " + host + eol;
  result += END + eol;
  return result;
}

// Returns whether the file changed, and throws HostsError on any failure; the lock is held until
// the function returns.
bool apply(const std::vector<std::string>& hosts, const fs::path& path) {
  HostsLock lock(path.string() + ".orbitkeeper-lock");
  std::error_code ec;
  // symlink_status does not follow links, so a link, even one to a regular file, is refused, and
  // so is a missing path.
  if (fs::symlink_status(path, ec).type() != fs::file_type::regular) {
    throw HostsError("Hosts path must be a regular file");
  }
  std::string before;
  if (!read_bytes(path, before)) throw HostsError("could not read " + path.string());
  const std::string after = render(before, hosts);
  // Nothing is written when the text is unchanged, so reconcile does not flush DNS on every poll.
  if (after == before) return false;

  const fs::path temp = write_synced_beside(path, after);
  // The temporary file goes whichever way this ends; after the rename it is gone already.
  class RemoveTemp {
   public:
    explicit RemoveTemp(fs::path path) : path_(std::move(path)) {}
    ~RemoveTemp() {
      std::error_code ignored;
      fs::remove(path_, ignored);
    }

   private:
    fs::path path_;
  } remove_temp(temp);

  // The file is read again after the temporary file is written; if another writer changed it since
  // render, the edit is dropped rather than overwriting theirs.
  std::string again;
  if (!read_bytes(path, again) || again != before) {
    throw HostsError("Hosts file changed concurrently; retrying next refresh");
  }
  std::string failure;
  if (!replace_file(temp, path, failure)) {
    throw HostsError("could not replace " + path.string() + ": " + failure);
  }
  return true;
}

// Only object rules with activeNow true count, and a non-array rules value adds nothing.
// Duplicates are kept here because render removes them.
DomainPolicy domain_policy(const Json& rules) {
  DomainPolicy policy;
  if (!rules.is_array()) return policy;
  for (const auto& rule : rules) {
    if (!rule.is_object() || !json_bool(rule, "activeNow").value_or(false)) continue;
    auto domains = rule.find("effectiveBlockedDomains");
    if (domains == rule.end() || !domains->is_array()) continue;
    for (const auto& host : *domains) {
      if (host.is_string() && valid_host(host.get<std::string>())) {
        policy.hosts.push_back(host.get<std::string>());
      } else {
        // As JSON, so a name holding a line break or a quote cannot break the log line.
        policy.invalid.push_back(dump_ascii(host));
      }
    }
  }
  return policy;
}

DomainHosts::DomainHosts(std::shared_ptr<Clock> clock, LogFn log, fs::path path)
    : clock_(std::move(clock)), log_(std::move(log)), path_(std::move(path)) {}

void DomainHosts::note_invalid(const std::vector<std::string>& invalid) {
  // Named once while it stays in the policy, not on every poll; a name that
  // leaves the policy and comes back is named again.
  std::set<std::string> now(invalid.begin(), invalid.end());
  for (const auto& entry : now) {
    if (invalid_logged_.count(entry) == 0 && log_) {
      log_("Domain hosts policy leaves out an invalid hostname: " + entry);
    }
  }
  invalid_logged_ = std::move(now);
}

bool DomainHosts::reconcile(const std::optional<Json>& rules, bool clear) {
  // A failed poll leaves the section standing for its lease; stale policy then
  // expires rather than stranding blocked names on a machine cut off from the service.
  if (!rules && !clear && last_applied_ &&
      clock_->monotonic() - *last_applied_ < LEASE_SECONDS) {
    return true;
  }
  // Clearing, a failed poll past its lease, or a failed poll before any success applies an empty
  // policy, which removes the section.
  DomainPolicy policy = clear || !rules ? DomainPolicy{} : domain_policy(*rules);
  note_invalid(policy.invalid);
  std::vector<std::string>& hosts = policy.hosts;
  try {
    // flush_owed_ is a member so that a change whose flush threw gets flushed on a later call,
    // even when apply then finds nothing to change.
    if (orbitkeeper::apply(hosts, path_)) flush_owed_ = true;  // not std::apply, found by ADL
    // Only a call that carries rules renews the lease.
    if (rules) last_applied_ = clock_->monotonic();
    if (flush_owed_) {
      flush_dns_cache();
      flush_owed_ = false;
      // The names are deduplicated again so the logged count matches the section, which render
      // built from its own copy.
      std::sort(hosts.begin(), hosts.end());
      hosts.erase(std::unique(hosts.begin(), hosts.end()), hosts.end());
      if (log_) log_("Domain hosts policy applied: " + std::to_string(hosts.size()) + " hostnames");
    }
    return true;
  } catch (const std::exception& e) {
    // Returning false leaves flush_owed_ and the lease as they were before the throw.
    if (log_) log_(std::string("Domain hosts policy failed: ") + e.what());
    return false;
  }
}

}  // namespace orbitkeeper
