/*
 * Keeps JSON records in memory as shared snapshots and writes each change to SQLite as well.
 * Loading builds the first snapshot from the docs table; after that a transaction collects its
 * changes in private copies of the collections, and commit publishes them as a new snapshot with a
 * higher version. Reads go to the thread's own open transaction first, then to the snapshot it has
 * pinned, then to the published one. Changes must come between begin and commit on the same
 * thread, with the store's mutex held throughout.
 */
#include "store.h"

#include <stdexcept>

namespace sbx {

Statement::Statement(sqlite3* db, const char* sql) : db_(db) {
  if (sqlite3_prepare_v2(db, sql, -1, &st_, nullptr) != SQLITE_OK)
    throw std::runtime_error(std::string("sqlite prepare: ") + sqlite3_errmsg(db));
}
Statement::~Statement() { sqlite3_finalize(st_); }
Statement& Statement::bind(int i, const std::string& v) {
  // SQLITE_TRANSIENT makes SQLite take its own copy, so v may be a temporary that is gone before
  // the statement runs. Parameters count from 1, result columns from 0.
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
  // The text is fetched before its length, because fetching may convert the value and so change
  // the byte count. A NULL column gives an empty string.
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
  // Databases written before stored answers kept the request they answered.
  bool hasFingerprint = false;
  // The loop owns q, so the query is finalized before the table is altered. Column 1 of table_info
  // is the column's name.
  for (Statement q(db_, "PRAGMA table_info(idempotency)"); q.step();)
    if (q.text(1) == "fingerprint") hasFingerprint = true;
  if (!hasFingerprint) exec("ALTER TABLE idempotency ADD COLUMN fingerprint TEXT NOT NULL DEFAULT ''");
  load();
}

namespace {
// The snapshot the calling thread has pinned for reading, if any.
thread_local const Store::Snapshot* tlsReading = nullptr;
const Collection kNoRecords;
}  // namespace

// The previous pin is kept and put back at the end, so readings can be nested on one thread.
// pinned_ holds the snapshot alive even when a commit publishes a newer one meanwhile.
Store::Reading::Reading(Store& s) : pinned_(s.latest()), outer_(tlsReading) { tlsReading = pinned_.get(); }
Store::Reading::~Reading() { tlsReading = outer_; }

std::shared_ptr<const Store::Snapshot> Store::latest() {
  std::lock_guard lk(publishMu_);
  return published_;
}

void Store::load() {
  auto snap = std::make_shared<Snapshot>();
  std::unordered_map<std::string, std::shared_ptr<Collection>> colls;
  // Ordering by seq restores the insertion order that lists are served in; an update keeps its
  // row's seq and so its place.
  Statement q(db_, "SELECT coll, id, body FROM docs ORDER BY seq");
  while (q.step()) {
    auto& c = colls[q.text(0)];
    if (!c) c = std::make_shared<Collection>();
    std::string id = q.text(1);
    c->order.push_back(id);
    c->byId.put(id, json::parse(q.text(2)));
  }
  for (auto& [name, c] : colls) snap->colls[name] = std::move(c);
  std::lock_guard lk(publishMu_);
  snap->version = published_ ? published_->version + 1 : 1;
  published_ = std::move(snap);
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

const Store::Snapshot& Store::current() {
  // The writer gets the snapshot its transaction began from, without its own changes; lookup lays
  // those over it.
  if (work_ && writer_ == std::this_thread::get_id()) return *work_->base;
  if (tlsReading) return *tlsReading;
  // Only holders of `mu` publish, so for them (the only other callers) this one stays put.
  return *published_;
}

const Collection* Store::lookup(const std::string& name) {
  if (work_ && writer_ == std::this_thread::get_id())
    if (auto c = work_->changed.find(name); c != work_->changed.end()) return c->second.get();
  auto& colls = current().colls;
  auto c = colls.find(name);
  return c == colls.end() ? nullptr : c->second.get();
}

Collection& Store::changing(const std::string& name) {
  if (!work_ || writer_ != std::this_thread::get_id()) throw std::logic_error("records changed outside a transaction");
  // The first change to a collection copies it from the base snapshot, or starts an empty one if
  // the name is new. Later changes in the same transaction find the slot filled and go to the same
  // copy.
  auto& slot = work_->changed[name];
  if (!slot) {
    auto& colls = work_->base->colls;
    auto c = colls.find(name);
    slot = c == colls.end() ? std::make_shared<Collection>() : std::make_shared<Collection>(*c->second);
  }
  return *slot;
}

bool Store::empty() {
  if (work_ && writer_ == std::this_thread::get_id())
    for (auto& [name, c] : work_->changed)
      if (!c->order.empty()) return false;
  // Going through lookup makes a collection that this transaction has emptied count as empty, even
  // if the base snapshot still has records in it.
  for (auto& [name, c] : current().colls)
    if (!lookup(name)->order.empty()) return false;
  return true;
}

const Collection& Store::coll(const std::string& name) {
  auto c = lookup(name);
  return c ? *c : kNoRecords;
}

const json* Store::find(const std::string& coll, const std::string& id) {
  auto c = lookup(coll);
  if (!c) return nullptr;
  return c->byId.find(id);
}

const json& Store::get(const std::string& coll, const std::string& id) {
  static const json none;
  auto p = find(coll, id);
  return p ? *p : none;
}

void Store::insert(const std::string& coll, json doc) {
  std::string id = doc.at("_id").get<std::string>();
  auto& c = changing(coll);
  // The row is written before memory is changed. A second record with the same collection and id
  // breaks the UNIQUE rule and throws here, leaving order and byId as they were.
  Statement(db_, "INSERT INTO docs(coll, id, body) VALUES(?, ?, ?)")
      .bind(1, coll)
      .bind(2, id)
      .bind(3, doc.dump())
      .run();
  c.order.push_back(id);
  c.byId.put(id, std::move(doc));
}

void Store::update(const std::string& coll, const json& doc) {
  std::string id = doc.at("_id").get<std::string>();
  auto& c = changing(coll);
  Statement(db_, "UPDATE docs SET body = ? WHERE coll = ? AND id = ?")
      .bind(1, doc.dump())
      .bind(2, coll)
      .bind(3, id)
      .run();
  // Only byId is changed, so the id must already be in the collection's order.
  c.byId.put(id, doc);
}

void Store::remove(const std::string& coll, const std::string& id) {
  auto& c = changing(coll);
  Statement(db_, "DELETE FROM docs WHERE coll = ? AND id = ?").bind(1, coll).bind(2, id).run();
  c.byId.erase(id);
  std::erase(c.order, id);
}

void Store::begin() {
  exec("BEGIN IMMEDIATE");
  work_ = Work{latest(), {}};
  writer_ = std::this_thread::get_id();
}

void Store::commit() {
  // The file comes first: if COMMIT throws, nothing is published and work_ stays for rollback to
  // drop. A transaction that changed no collection keeps the version, so caches compared against
  // it stay valid.
  exec("COMMIT");
  if (!work_) return;
  if (!work_->changed.empty()) {
    auto next = std::make_shared<Snapshot>(*work_->base);
    for (auto& [name, c] : work_->changed) next->colls[name] = std::move(c);
    std::lock_guard lk(publishMu_);
    next->version = published_->version + 1;
    published_ = std::move(next);
  }
  work_.reset();
}

void Store::rollback() {
  work_.reset();
  if (!sqlite3_get_autocommit(db_)) exec("ROLLBACK");  // a failed COMMIT may have ended it already
}

uint64_t Store::version() { return current().version; }

std::string Store::meta(const std::string& key) {
  Statement q(db_, "SELECT v FROM meta WHERE k = ?");
  q.bind(1, key);
  // A key that is not stored reads as an empty string, the same as one stored empty.
  return q.step() ? q.text(0) : std::string();
}

void Store::setMeta(const std::string& key, const std::string& value) {
  Statement(db_, "INSERT INTO meta(k, v) VALUES(?, ?) ON CONFLICT(k) DO UPDATE SET v = excluded.v")
      .bind(1, key)
      .bind(2, value)
      .run();
}

}  // namespace sbx
