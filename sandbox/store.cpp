#include "store.h"

#include <stdexcept>

namespace sbx {

Statement::Statement(sqlite3* db, const char* sql) : db_(db) {
  if (sqlite3_prepare_v2(db, sql, -1, &st_, nullptr) != SQLITE_OK)
    throw std::runtime_error(std::string("sqlite prepare: ") + sqlite3_errmsg(db));
}
Statement::~Statement() { sqlite3_finalize(st_); }
Statement& Statement::bind(int i, const std::string& v) {
  sqlite3_bind_text(st_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
  return *this;
}
Statement& Statement::bind(int i, int64_t v) {
  sqlite3_bind_int64(st_, i, v);
  return *this;
}
bool Statement::step() {
  int rc = sqlite3_step(st_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  throw std::runtime_error(std::string("sqlite step: ") + sqlite3_errmsg(db_));
}
void Statement::run() {
  while (step()) {
  }
  reset();
}
std::string Statement::text(int c) {
  auto p = reinterpret_cast<const char*>(sqlite3_column_text(st_, c));
  return p ? std::string(p, sqlite3_column_bytes(st_, c)) : std::string();
}
int64_t Statement::integer(int c) { return sqlite3_column_int64(st_, c); }
void Statement::reset() {
  sqlite3_reset(st_);
  sqlite3_clear_bindings(st_);
}

Store::Store(const std::string& path) {
  if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) throw std::runtime_error("cannot open database " + path);
  exec("PRAGMA journal_mode=WAL");
  exec("PRAGMA synchronous=NORMAL");
  exec("PRAGMA foreign_keys=ON");
  exec(
      "CREATE TABLE IF NOT EXISTS docs(seq INTEGER PRIMARY KEY AUTOINCREMENT, coll TEXT NOT NULL, id TEXT NOT NULL,"
      " body TEXT NOT NULL, UNIQUE(coll, id));"
      "CREATE TABLE IF NOT EXISTS credentials(account TEXT PRIMARY KEY, hash TEXT NOT NULL);"
      "CREATE TABLE IF NOT EXISTS tokens(hash TEXT PRIMARY KEY, kind TEXT NOT NULL, account TEXT NOT NULL,"
      " expires INTEGER NOT NULL);"
      "CREATE TABLE IF NOT EXISTS idempotency(account TEXT NOT NULL, key TEXT NOT NULL, status INTEGER NOT NULL,"
      " body TEXT NOT NULL, created INTEGER NOT NULL, PRIMARY KEY(account, key));"
      "CREATE TABLE IF NOT EXISTS ledger(seq INTEGER PRIMARY KEY AUTOINCREMENT, method TEXT NOT NULL,"
      " path TEXT NOT NULL, key TEXT, account TEXT, status INTEGER NOT NULL, at TEXT NOT NULL);"
      "CREATE TABLE IF NOT EXISTS meta(k TEXT PRIMARY KEY, v TEXT NOT NULL);");
  load();
}

void Store::load() {
  colls_.clear();
  Statement q(db_, "SELECT coll, id, body FROM docs ORDER BY seq");
  while (q.step()) {
    auto& c = colls_[q.text(0)];
    std::string id = q.text(1);
    c.order.push_back(id);
    c.byId[id] = json::parse(q.text(2));
  }
  ++version_;
}

Store::~Store() { sqlite3_close(db_); }

void Store::exec(const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    std::string m = err ? err : "?";
    sqlite3_free(err);
    throw std::runtime_error("sqlite: " + m);
  }
}

bool Store::empty() const {
  for (auto& [k, c] : colls_)
    if (!c.order.empty()) return false;
  return true;
}

const Collection& Store::coll(const std::string& name) { return colls_[name]; }

const json* Store::find(const std::string& coll, const std::string& id) {
  auto c = colls_.find(coll);
  if (c == colls_.end()) return nullptr;
  auto it = c->second.byId.find(id);
  return it == c->second.byId.end() ? nullptr : &it->second;
}

const json& Store::get(const std::string& coll, const std::string& id) {
  static const json none;
  auto p = find(coll, id);
  return p ? *p : none;
}

void Store::insert(const std::string& coll, json doc) {
  std::string id = doc.at("_id").get<std::string>();
  Statement(db_, "INSERT INTO docs(coll, id, body) VALUES(?, ?, ?)")
      .bind(1, coll)
      .bind(2, id)
      .bind(3, doc.dump())
      .run();
  auto& c = colls_[coll];
  c.order.push_back(id);
  c.byId[id] = std::move(doc);
  ++version_;
}

void Store::update(const std::string& coll, const json& doc) {
  std::string id = doc.at("_id").get<std::string>();
  Statement(db_, "UPDATE docs SET body = ? WHERE coll = ? AND id = ?")
      .bind(1, doc.dump())
      .bind(2, coll)
      .bind(3, id)
      .run();
  colls_[coll].byId[id] = doc;
  ++version_;
}

void Store::remove(const std::string& coll, const std::string& id) {
  Statement(db_, "DELETE FROM docs WHERE coll = ? AND id = ?").bind(1, coll).bind(2, id).run();
  auto& c = colls_[coll];
  c.byId.erase(id);
  std::erase(c.order, id);
  ++version_;
}

void Store::begin() { exec("BEGIN IMMEDIATE"); }
void Store::commit() { exec("COMMIT"); }
void Store::rollback() {
  exec("ROLLBACK");
  load();  // the records in memory follow the file again
}

std::string Store::meta(const std::string& key) {
  Statement q(db_, "SELECT v FROM meta WHERE k = ?");
  q.bind(1, key);
  return q.step() ? q.text(0) : std::string();
}

void Store::setMeta(const std::string& key, const std::string& value) {
  Statement(db_, "INSERT INTO meta(k, v) VALUES(?, ?) ON CONFLICT(k) DO UPDATE SET v = excluded.v")
      .bind(1, key)
      .bind(2, value)
      .run();
}

}  // namespace sbx
