#include "devserver/service.h"

#include <chrono>

namespace orbitkeeper::devserver {

namespace {
// Enough history for a test run or a demo session without growing forever.
constexpr size_t JOURNAL_LIMIT = 2000;
}  // namespace

Service::Service(const Options& opts) : options(opts), db(opts.db_path) { create_schema(db); }

double Service::now() const {
  using namespace std::chrono;
  double wall = duration<double>(system_clock::now().time_since_epoch()).count();
  return wall + clock_offset_.load();
}

void Service::apply_queued(int64_t account_id, const std::string& path, Json& reply) {
  auto it = queued.find(account_id);
  if (it == queued.end()) return;
  auto& q = it->second;
  for (auto entry = q.begin(); entry != q.end(); ++entry) {
    bool applies = entry->paths.empty();
    for (const auto& p : entry->paths) applies = applies || p == path;
    if (!applies) continue;
    for (auto& [key, value] : entry->fields.items()) reply[key] = value;
    q.erase(entry);
    return;
  }
}

void Service::record_request(RecordedRequest record) {
  std::lock_guard lock(journal_mu_);
  record.seq = next_seq_++;
  journal_.push_back(std::move(record));
  while (journal_.size() > JOURNAL_LIMIT) journal_.pop_front();
}

Json Service::recorded_requests(int64_t since_seq) const {
  std::lock_guard lock(journal_mu_);
  Json list = Json::array();
  for (const auto& r : journal_) {
    if (r.seq <= since_seq) continue;
    Json body = nullptr;
    if (auto parsed = parse_json(r.body)) body = *parsed;
    else if (!r.body.empty()) body = r.body;
    list.push_back({{"seq", r.seq}, {"at", r.at}, {"method", r.method}, {"path", r.path},
                    {"query", r.query}, {"headers", r.headers}, {"body", body},
                    {"status", r.status}});
  }
  return list;
}

void Service::clear_recorded_requests() {
  std::lock_guard lock(journal_mu_);
  journal_.clear();
}

}  // namespace orbitkeeper::devserver
