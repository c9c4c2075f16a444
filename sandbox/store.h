// Record storage: JSON documents per collection, kept in memory for reads and written through
// to one SQLite file (WAL) so a --db file survives restarts.
#pragma once
#include <sqlite3.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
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

// Records by id. A transaction copies a collection before it changes it; the records are shared
// between the copies, so the copy costs a pointer per record, not the records themselves.
class Records {
 public:
  const json& at(const std::string& id) const { return *map_.at(id); }
  const json* find(const std::string& id) const {
    auto it = map_.find(id);
    return it == map_.end() ? nullptr : it->second.get();
  }
  size_t count(const std::string& id) const { return map_.count(id); }
  size_t size() const { return map_.size(); }
  void put(const std::string& id, json doc) {
    auto& slot = map_[id];
    // A record no other copy shares is changed where it is, so pointers to it stay good.
    if (slot && slot.use_count() == 1)
      *slot = std::move(doc);
    else
      slot = std::make_shared<json>(std::move(doc));
  }
  void erase(const std::string& id) { map_.erase(id); }

 private:
  std::unordered_map<std::string, std::shared_ptr<json>> map_;
};

struct Collection {
  std::vector<std::string> order;  // insertion order, the order lists are served in
  Records byId;
};

// The records are kept as snapshots: readers pin the last committed one and never wait for a
// writer, and a writer changes a private copy (collection by collection) that its commit
// publishes in one step. Writers, and every use of the database connection, hold `mu`.
class Store {
 public:
  std::recursive_mutex mu;

  struct Snapshot {
    std::unordered_map<std::string, std::shared_ptr<const Collection>> colls;
    uint64_t version = 1;  // read caches compare against it
  };

  // For the life of this object the calling thread reads the records as last committed, without
  // holding `mu`. Threads holding `mu` need none.
  class Reading {
   public:
    explicit Reading(Store& s);
    ~Reading();
    Reading(const Reading&) = delete;
    Reading& operator=(const Reading&) = delete;

   private:
    std::shared_ptr<const Snapshot> pinned_;
    const Snapshot* outer_;
  };

  explicit Store(const std::string& path);
  ~Store();

  bool empty();
  const Collection& coll(const std::string& name);
  const json* find(const std::string& coll, const std::string& id);
  const json& get(const std::string& coll, const std::string& id);  // null json when absent
  // Changes, inside a transaction only (begin ... commit, under `mu`).
  void insert(const std::string& coll, json doc);  // doc carries its _id
  void update(const std::string& coll, const json& doc);
  void remove(const std::string& coll, const std::string& id);

  void begin();
  void commit();    // writes the file, then shows the changes to readers
  void rollback();  // forgets the changes

  uint64_t version();

  sqlite3* db() { return db_; }
  std::string meta(const std::string& key);
  void setMeta(const std::string& key, const std::string& value);

 private:
  struct Work {
    std::shared_ptr<const Snapshot> base;
    std::unordered_map<std::string, std::shared_ptr<Collection>> changed;
  };
  sqlite3* db_ = nullptr;
  std::mutex publishMu_;
  std::shared_ptr<const Snapshot> published_;
  std::optional<Work> work_;  // the open transaction's changes; touched only by the holder of `mu`
  std::thread::id writer_;

  const Snapshot& current();
  const Collection* lookup(const std::string& name);
  Collection& changing(const std::string& name);
  std::shared_ptr<const Snapshot> latest();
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
