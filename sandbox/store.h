// Record storage: JSON documents per collection, kept in memory for reads and written through
// to one SQLite file (WAL) so a --db file survives restarts. Callers hold `mu` around every use.
#pragma once
#include <sqlite3.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "util.h"

namespace sbx {

class Statement {
 public:
  Statement(sqlite3* db, const char* sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  Statement& bind(int i, const std::string& v);
  Statement& bind(int i, int64_t v);
  bool step();  // true while a row is available
  void run();   // step to completion, throwing on error
  std::string text(int col);
  int64_t integer(int col);
  void reset();

 private:
  sqlite3* db_;
  sqlite3_stmt* st_ = nullptr;
};

struct Collection {
  std::vector<std::string> order;  // insertion order, the order lists are served in
  std::unordered_map<std::string, json> byId;
};

class Store {
 public:
  std::recursive_mutex mu;

  explicit Store(const std::string& path);
  ~Store();

  bool empty() const;
  const Collection& coll(const std::string& name);
  const json* find(const std::string& coll, const std::string& id);
  const json& get(const std::string& coll, const std::string& id);  // null json when absent
  void insert(const std::string& coll, json doc);                   // doc carries its _id
  void update(const std::string& coll, const json& doc);
  void remove(const std::string& coll, const std::string& id);

  void begin();
  void commit();
  void rollback();

  // Bumped by every change; read caches compare against it.
  uint64_t version() const { return version_; }
  void touch() { ++version_; }

  sqlite3* db() { return db_; }
  std::string meta(const std::string& key);
  void setMeta(const std::string& key, const std::string& value);

 private:
  sqlite3* db_ = nullptr;
  std::unordered_map<std::string, Collection> colls_;
  uint64_t version_ = 1;
  void exec(const char* sql);
  void load();
};

// A transaction that rolls back unless committed.
class Txn {
 public:
  explicit Txn(Store& s) : s_(s) { s_.begin(); }
  ~Txn() {
    if (!done_) try {
        s_.rollback();
      } catch (...) {
      }
  }
  void commit() {
    s_.commit();
    done_ = true;
  }

 private:
  Store& s_;
  bool done_ = false;
};

}  // namespace sbx
