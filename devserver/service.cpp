/*
 * Holds the service's shared state: the database, a clock offset added to wall time, fields queued
 * per account for upcoming replies, a capped journal of recorded requests, and faults scripted per
 * path. The journal and the faults each have their own mutex. Queued entries and faults are
 * consumed one per reply, so a test scripts exactly how many answers change.
 */
#include "devserver/service.h"

#include <chrono>

#include "devserver/settings.h"

namespace orbitkeeper::devserver {

namespace {
// Enough history for a test run or a demo session without growing forever.
constexpr size_t JOURNAL_LIMIT = 2000;
}  // namespace

// The schema must exist before the settings of an older database are checked.
Service::Service(const Options& opts) : options(opts), db(opts.db_path) {
  create_schema(db);
  check_settings_of_older_database(db);
}

double Service::now() const {
  using namespace std::chrono;
  double wall = duration<double>(system_clock::now().time_since_epoch()).count();
  // An advanced clock only adds to wall time; the offset is never subtracted.
  return wall + clock_offset_.load();
}

void Service::apply_queued(int64_t account_id, const std::string& device_id, const std::string& path,
                           Json& reply) {
  auto it = queued.find(account_id);
  if (it == queued.end()) return;
  auto& q = it->second;
  // Entries are scanned oldest first; only the first match is applied, and its fields overwrite
  // same-named reply keys.
  for (auto entry = q.begin(); entry != q.end(); ++entry) {
    bool applies = entry->paths.empty();
    for (const auto& p : entry->paths) applies = applies || p == path;
    if (!entry->device_id.empty() && entry->device_id != device_id) applies = false;
    if (!applies) continue;
    for (auto& [key, value] : entry->fields.items()) reply[key] = value;
    // Erasing invalidates the iterator, so the loop must return here.
    q.erase(entry);
    return;
  }
}

void Service::record_request(RecordedRequest record) {
  std::lock_guard lock(journal_mu_);
  // Sequence numbers are assigned under the lock, so they strictly increase in journal order.
  record.seq = next_seq_++;
  journal_.push_back(std::move(record));
  while (journal_.size() > JOURNAL_LIMIT) journal_.pop_front();
}

Json Service::recorded_requests(int64_t since_seq) const {
  std::lock_guard lock(journal_mu_);
  Json list = Json::array();
  for (const auto& r : journal_) {
    if (r.seq <= since_seq) continue;
    list.push_back({{"seq", r.seq}, {"at", r.at}, {"method", r.method}, {"path", r.path},
                    {"query", r.query}, {"headers", r.headers}, {"body", r.body},
                    {"status", r.status}});
  }
  return list;
}

void Service::clear_recorded_requests() {
  std::lock_guard lock(journal_mu_);
  // next_seq_ is not reset, so a client's saved `since` stays meaningful after a clear.
  journal_.clear();
}

void Service::set_fault(const std::string& path, const Fault& fault) {
  std::lock_guard lock(faults_mu_);
  faults_[path] = fault;
}

void Service::clear_faults() {
  std::lock_guard lock(faults_mu_);
  faults_.clear();
}

std::optional<Fault> Service::take_fault(const std::string& path) {
  std::lock_guard lock(faults_mu_);
  auto it = faults_.find(path);
  if (it == faults_.end()) return std::nullopt;
  Fault fault = it->second;
  // The copy is taken before the decrement: with count 2, two replies get the fault, and then it
  // is gone.
  if (--it->second.count <= 0) faults_.erase(it);
  return fault;
}

}  // namespace orbitkeeper::devserver
