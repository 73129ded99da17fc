// The tables of the development service. Rules, settings and check-in
// emotions are stored as JSON text: the service only ever reads them whole,
// and the scenario interface replaces them whole.

#include "devserver/db.h"

namespace orbitkeeper::devserver {

// Every statement is CREATE ... IF NOT EXISTS, so opening an existing database runs it harmlessly.
// By the same token, a column added here never reaches a table that already exists in an older
// file. The ON DELETE CASCADE clauses take effect only when SQLite's foreign-key enforcement is on
// for the connection.
void create_schema(Db& db) {
  // Times are REAL seconds, matching Service::now(). The account defaults give 5 infractions per
  // 3,600 s window and a 600 s break, and rules_epoch starts at 1. Devices are keyed by account
  // and device id together, so one device id may appear under two accounts. budget_spend holds one
  // row per rule per day, and domain_events refuses a repeated event id within an account. Rules
  // keep their order through `position`.
  db.exec_script(R"SQL(
CREATE TABLE IF NOT EXISTS accounts (
  id INTEGER PRIMARY KEY,
  email TEXT NOT NULL UNIQUE,
  salt TEXT NOT NULL,
  password_hash TEXT NOT NULL,
  device_limit INTEGER NOT NULL DEFAULT 3,
  moderator INTEGER NOT NULL DEFAULT 0,
  settings TEXT NOT NULL DEFAULT '{}',
  rules_epoch INTEGER NOT NULL DEFAULT 1,
  meter_threshold INTEGER NOT NULL DEFAULT 5,
  meter_window_seconds INTEGER NOT NULL DEFAULT 3600,
  break_seconds INTEGER NOT NULL DEFAULT 600,
  break_started_at REAL NOT NULL DEFAULT 0,
  break_until REAL NOT NULL DEFAULT 0,
  break_message TEXT NOT NULL DEFAULT '',
  checkin_prompt_at REAL NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS sessions (
  token_hash TEXT PRIMARY KEY,
  account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  created_at REAL NOT NULL
);
CREATE TABLE IF NOT EXISTS devices (
  account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  device_id TEXT NOT NULL,
  name TEXT NOT NULL DEFAULT '',
  os TEXT NOT NULL DEFAULT '',
  claimed_at REAL NOT NULL,
  last_seen_at REAL,
  removed INTEGER NOT NULL DEFAULT 0,
  context TEXT NOT NULL DEFAULT '{}',
  blocking TEXT,
  PRIMARY KEY (account_id, device_id)
);
CREATE TABLE IF NOT EXISTS rules (
  id INTEGER PRIMARY KEY,
  account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  body TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS logs (
  id INTEGER PRIMARY KEY,
  account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  device_id TEXT NOT NULL DEFAULT '',
  at REAL NOT NULL,
  status TEXT NOT NULL,
  detail TEXT NOT NULL DEFAULT '',
  app TEXT NOT NULL DEFAULT '',
  window_title TEXT NOT NULL DEFAULT '',
  site TEXT NOT NULL DEFAULT '',
  rule TEXT NOT NULL DEFAULT '',
  keyword TEXT NOT NULL DEFAULT '',
  infraction INTEGER NOT NULL DEFAULT 0,
  appealed INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS logs_by_account ON logs (account_id, at);
CREATE TABLE IF NOT EXISTS budget_spend (
  account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  rule_id INTEGER NOT NULL,
  day TEXT NOT NULL,
  seconds REAL NOT NULL DEFAULT 0,
  PRIMARY KEY (account_id, rule_id, day)
);
CREATE TABLE IF NOT EXISTS missions (
  id INTEGER PRIMARY KEY,
  account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  title TEXT NOT NULL,
  description TEXT NOT NULL,
  session INTEGER NOT NULL,
  started_at REAL NOT NULL,
  duration_seconds INTEGER NOT NULL,
  ended_at REAL,
  end_reason TEXT,
  strays INTEGER NOT NULL DEFAULT 0,
  strays_allowed INTEGER NOT NULL DEFAULT 3
);
CREATE TABLE IF NOT EXISTS checkins (
  id TEXT PRIMARY KEY,
  account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  device_id TEXT NOT NULL DEFAULT '',
  moment TEXT NOT NULL,
  emotions TEXT NOT NULL,
  note TEXT,
  log_id TEXT,
  mission_id TEXT,
  place TEXT,
  created_at REAL NOT NULL
);
CREATE TABLE IF NOT EXISTS domain_events (
  account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  event_id TEXT NOT NULL,
  log_id INTEGER NOT NULL,
  rule TEXT NOT NULL,
  PRIMARY KEY (account_id, event_id)
);
CREATE TABLE IF NOT EXISTS challenges (
  id INTEGER PRIMARY KEY,
  account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  at REAL NOT NULL,
  accepted INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS warning_events (
  id INTEGER PRIMARY KEY,
  account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  at REAL NOT NULL,
  body TEXT NOT NULL
);
)SQL");
}

}  // namespace orbitkeeper::devserver
