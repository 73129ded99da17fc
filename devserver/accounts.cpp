/*
 * Stores and routes the development service's accounts. Rows are selected through ACCOUNT_COLUMNS
 * and converted by from_row, whose indices must follow that column order. Lookups by id, email,
 * password or session token all end in load_account. upsert_account creates or updates an account
 * field by field, and save_break writes only the break fields. The routes issue a random session
 * token, keep only its SHA-256, and delete it again on logout.
 */
#include "devserver/accounts.h"

#include "devserver/crypto.h"
#include "devserver/handler.h"

namespace orbitkeeper::devserver {

namespace {

// The trailing space lets callers append a WHERE clause directly.
const char* ACCOUNT_COLUMNS =
    "SELECT id, email, device_limit, moderator, settings, rules_epoch, meter_threshold, "
    "meter_window_seconds, break_seconds, break_started_at, break_until, break_message, "
    "checkin_prompt_at FROM accounts ";

Account from_row(const DbRow& r) {
  Account a;
  a.id = r.integer(0);
  a.email = r.text(1);
  a.device_limit = static_cast<int>(r.integer(2));
  a.moderator = r.integer(3) != 0;
  // Checked when written (and in a database from before that, once as it
  // opened), so a stored row is read as it is.
  a.settings = parse_json_object(r.text(4)).value_or(Json::object());
  a.rules_epoch = r.integer(5);
  a.meter_threshold = static_cast<int>(r.integer(6));
  a.meter_window_seconds = static_cast<int>(r.integer(7));
  a.break_seconds = static_cast<int>(r.integer(8));
  a.break_started_at = r.real(9);
  a.break_until = r.real(10);
  a.break_message = r.text(11);
  a.checkin_prompt_at = r.real(12);
  return a;
}

std::optional<Account> first(const std::vector<DbRow>& rows) {
  // Only the first row is used; an empty result is nullopt.
  if (rows.empty()) return std::nullopt;
  return from_row(rows.front());
}

}  // namespace

std::optional<Account> load_account(Db& db, int64_t id) {
  return first(db.query(std::string(ACCOUNT_COLUMNS) + "WHERE id = ?", {id}));
}

std::optional<Account> account_by_email(Db& db, const std::string& email) {
  // The email match ignores case, so an address in any capitalisation finds the same account.
  return first(db.query(std::string(ACCOUNT_COLUMNS) + "WHERE email = ? COLLATE NOCASE", {email}));
}

std::optional<Account> account_for_login(Db& db, const std::string& email, const std::string& password) {
  auto rows = db.query("SELECT id, salt, password_hash FROM accounts WHERE email = ? COLLATE NOCASE", {email});
  // An unknown email and a wrong password both give nullopt, so the login route answers both with
  // the same 401.
  if (rows.empty() || !verify_password(password, rows[0].text(1), rows[0].text(2))) return std::nullopt;
  return load_account(db, rows[0].integer(0));
}

std::optional<Account> account_for_token(Db& db, const std::string& token) {
  // Tokens are compared by their hash, matching what the login route stores.
  auto rows = db.query("SELECT account_id FROM sessions WHERE token_hash = ?", {sha256_hex(token)});
  if (rows.empty()) return std::nullopt;
  return load_account(db, rows.front().integer(0));
}

std::pair<Account, bool> upsert_account(Db& db, const AccountSpec& spec) {
  auto existing = account_by_email(db, spec.email);
  bool created = false;
  if (!existing) {
    // A new account without a given password gets a random one, which is hashed and never
    // returned.
    auto hashed = hash_password(spec.password.value_or(random_hex(16)));
    db.run("INSERT INTO accounts (email, salt, password_hash) VALUES (?, ?, ?)",
           {spec.email, hashed.salt_hex, hashed.hash_hex});
    existing = load_account(db, db.last_insert_id());
    created = true;
  } else if (spec.password) {
    auto hashed = hash_password(*spec.password);
    db.run("UPDATE accounts SET salt = ?, password_hash = ? WHERE id = ?",
           {hashed.salt_hex, hashed.hash_hex, existing->id});
  }
  int64_t id = existing->id;
  // Each optional field is written only when given, so unset fields keep their stored or default
  // values.
  if (spec.device_limit)
    db.run("UPDATE accounts SET device_limit = ? WHERE id = ?", {int64_t{*spec.device_limit}, id});
  if (spec.moderator)
    db.run("UPDATE accounts SET moderator = ? WHERE id = ?", {int64_t{*spec.moderator ? 1 : 0}, id});
  if (spec.settings)
    db.run("UPDATE accounts SET settings = ? WHERE id = ?", {dump_ascii(*spec.settings), id});
  if (spec.meter_threshold)
    db.run("UPDATE accounts SET meter_threshold = ? WHERE id = ?", {int64_t{*spec.meter_threshold}, id});
  if (spec.meter_window_seconds)
    db.run("UPDATE accounts SET meter_window_seconds = ? WHERE id = ?",
           {int64_t{*spec.meter_window_seconds}, id});
  if (spec.break_seconds)
    db.run("UPDATE accounts SET break_seconds = ? WHERE id = ?", {int64_t{*spec.break_seconds}, id});
  // The account is reloaded, so the result holds every update above.
  return {*load_account(db, id), created};
}

void save_break(Db& db, const Account& a) {
  // Only the three break fields are written, whatever else differs in the passed account.
  db.run("UPDATE accounts SET break_started_at = ?, break_until = ?, break_message = ? WHERE id = ?",
         {a.break_started_at, a.break_until, a.break_message, a.id});
}

void register_auth_routes(httplib::Server& server, Service& svc) {
  server.Get("/health", guarded(svc, [](Call&) -> Json {
    return {{"ok", true}, {"service", "orbitkeeper-devserver"}, {"production", false}};
  }));

  server.Post("/auth/login", guarded(svc, [](Call& c) -> Json {
    Json body = c.body();
    std::string email = need_string(body, "email");
    std::string password = need_string(body, "password");
    auto account = account_for_login(c.svc.db, email, password);
    if (!account) throw ApiError(401, "Wrong email or password.");
    // The token goes back once; only its hash is kept.
    std::string token = random_hex(32);
    c.svc.db.run("INSERT INTO sessions (token_hash, account_id, created_at) VALUES (?, ?, ?)",
                 {sha256_hex(token), account->id, c.svc.now()});
    return {{"token", token}, {"account", {{"email", account->email}}}};
  }));

  server.Post("/auth/logout", guarded(svc, [](Call& c) -> Json {
    // The caller's account is resolved before deleting, and only the session matching this bearer
    // token is removed; other sessions stay.
    c.account();
    c.svc.db.run("DELETE FROM sessions WHERE token_hash = ?", {sha256_hex(c.bearer())});
    return {{"ok", true}};
  }));
}

}  // namespace orbitkeeper::devserver
