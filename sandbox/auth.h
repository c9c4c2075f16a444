// Accounts: password hashes (libsodium) and bearer tokens. Tokens are kept only as hashes,
// so the database never holds a usable token. Callers of what writes to the database hold the
// store's mutex; looking a token up needs no lock of theirs.
#pragma once
#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "store.h"

namespace sbx {

struct Session {
  std::string account;  // staff _id
  std::string kind;     // "access" or "refresh"
  int64_t expires;      // epoch seconds
};

struct TokenPair {
  std::string access;
  std::string refresh;
};

class Auth {
 public:
  Auth(Store& store, int64_t accessTtl, int64_t refreshTtl);

  // Staff chose these passwords themselves: the interactive Argon2id cost.
  static std::string hashPassword(const std::string& password);
  // Generated temporary passwords carry ~58 bits of randomness, so a light cost suffices
  // and a bulk admission of a class stays quick.
  static std::string hashGenerated(const std::string& password);
  static bool verify(const std::string& hash, const std::string& password);

  void setPasswordHash(const std::string& account, const std::string& hash);
  // Gives a new or reset account a generated temporary password; returns it for the answer.
  std::string issueTemporaryPassword(const std::string& account);
  std::optional<std::string> passwordHash(const std::string& account);
  // Checks a password; runs a full verification even for unknown accounts so timing says nothing.
  bool checkPassword(const std::string& account, const std::string& password);
  // The same check against a hash read earlier (absent: unknown account); needs no lock.
  static bool checkHash(const std::optional<std::string>& hash, const std::string& password);

  TokenPair issue(const std::string& account);
  std::optional<Session> lookup(const std::string& token, const std::string& kind);
  void revoke(const std::string& token);
  void revokeAccount(const std::string& account);
  // Test control: make every token of the given kind ("access", "refresh" or "all") expire now.
  int expireAll(const std::string& kind);

  int64_t accessTtl() const { return accessTtl_; }

  // Requests that reached the token refresh, refused ones included (read by the control API).
  std::atomic<int64_t> refreshRequests{0};

 private:
  Store& store_;
  int64_t accessTtl_, refreshTtl_;
  std::mutex mu_;  // guards byHash_
  std::unordered_map<std::string, Session> byHash_;
  static std::string tokenHash(const std::string& token);
  void save(const std::string& hash, const Session& s);
};

}  // namespace sbx
