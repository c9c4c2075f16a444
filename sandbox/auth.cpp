/*
 * Checks passwords against the credentials table and manages bearer tokens in two places: the
 * tokens table and an in-memory map keyed by the token's digest. The constructor fills the map
 * from the table. After that issue, revoke, revokeAccount and expireAll change both, while lookup
 * reads only the map, so a row altered directly in the database goes unnoticed until the next
 * construction. mu_ covers the map alone and does not order the SQL of concurrent callers.
 */
#include "auth.h"

#include <sodium.h>

#include <stdexcept>

#include "util.h"

namespace sbx {

Auth::Auth(Store& store, int64_t accessTtl, int64_t refreshTtl)
    : store_(store), accessTtl_(accessTtl), refreshTtl_(refreshTtl) {
  Statement q(store_.db(), "SELECT hash, kind, account, expires FROM tokens WHERE expires >= ?");
  q.bind(1, nowSeconds());
  while (q.step()) byHash_[q.text(0)] = Session{q.text(2), q.text(1), q.integer(3)};
  // Complements the >= of the load: a row expiring at second 100 is kept at 100 and deleted at
  // 101.
  Statement(store_.db(), "DELETE FROM tokens WHERE expires < ?").bind(1, nowSeconds()).run();
}

std::string Auth::hashPassword(const std::string& pw) {
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(out, pw.data(), pw.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    throw std::runtime_error("out of memory while hashing a password");
  return out;
}

std::string Auth::hashGenerated(const std::string& pw) {
  char out[crypto_pwhash_STRBYTES];
  // One pass over 2 MiB (2 * 1048576 bytes). The cost and salt are stored inside the resulting
  // string, so verify handles both kinds of hash without being told which it has.
  if (crypto_pwhash_str(out, pw.data(), pw.size(), 1, 2u << 20) != 0)
    throw std::runtime_error("out of memory while hashing a password");
  return out;
}

std::string Auth::issueTemporaryPassword(const std::string& account) {
  std::string pw = temporaryPassword();
  setPasswordHash(account, hashGenerated(pw));
  return pw;
}

bool Auth::verify(const std::string& hash, const std::string& pw) {
  return crypto_pwhash_str_verify(hash.c_str(), pw.data(), pw.size()) == 0;
}

void Auth::setPasswordHash(const std::string& account, const std::string& hash) {
  Statement(
      store_.db(),
      "INSERT INTO credentials(account, hash) VALUES(?, ?) ON CONFLICT(account) DO UPDATE SET hash = excluded.hash")
      .bind(1, account)
      .bind(2, hash)
      .run();
}

std::optional<std::string> Auth::passwordHash(const std::string& account) {
  Statement q(store_.db(), "SELECT hash FROM credentials WHERE account = ?");
  q.bind(1, account);
  if (q.step()) return q.text(0);
  return std::nullopt;
}

bool Auth::checkPassword(const std::string& account, const std::string& pw) {
  // An empty account skips the query but still goes through checkHash as an unknown one.
  return checkHash(account.empty() ? std::nullopt : passwordHash(account), pw);
}

bool Auth::checkHash(const std::optional<std::string>& h, const std::string& pw) {
  // Computed once, on the first call, which therefore pays for an extra hashing.
  static const std::string dummy = hashPassword("zenlora-sandbox-unknown-account");
  bool ok = verify(h ? *h : dummy, pw);
  // Without the test of h, a password equal to the dummy's would be accepted for an unknown
  // account.
  return h && ok;
}

std::string Auth::tokenHash(const std::string& token) { return digestHex(token); }

void Auth::save(const std::string& hash, const Session& s) {
  {
    std::lock_guard lk(mu_);
    byHash_[hash] = s;
  }
  Statement(store_.db(), "INSERT OR REPLACE INTO tokens(hash, kind, account, expires) VALUES(?, ?, ?, ?)")
      .bind(1, hash)
      .bind(2, s.kind)
      .bind(3, s.account)
      .bind(4, s.expires)
      .run();
}

TokenPair Auth::issue(const std::string& account) {
  TokenPair p{randomToken(32), randomToken(32)};
  int64_t now = nowSeconds();
  // With now 1000 and a lifetime of 900, expires is 1900: lookup accepts the token at 1900 and
  // refuses it at 1901.
  save(tokenHash(p.access), Session{account, "access", now + accessTtl_});
  save(tokenHash(p.refresh), Session{account, "refresh", now + refreshTtl_});
  return p;
}

std::optional<Session> Auth::lookup(const std::string& token, const std::string& kind) {
  if (token.empty()) return std::nullopt;
  std::string h = tokenHash(token);
  std::lock_guard lk(mu_);
  auto it = byHash_.find(h);
  // The kind must match, so a refresh token cannot serve as an access token.
  if (it == byHash_.end() || it->second.kind != kind) return std::nullopt;
  // Valid through the whole second it expires in: times are whole seconds, and a token issued late
  // in a second would otherwise live up to a second less than its lifetime.
  if (it->second.expires < nowSeconds()) return std::nullopt;
  // Copied while the lock is held, so a later revoke cannot invalidate the caller's result.
  return it->second;
}

void Auth::revoke(const std::string& token) {
  std::string h = tokenHash(token);
  {
    std::lock_guard lk(mu_);
    byHash_.erase(h);
  }
  Statement(store_.db(), "DELETE FROM tokens WHERE hash = ?").bind(1, h).run();
}

void Auth::revokeAccount(const std::string& account) {
  {
    std::lock_guard lk(mu_);
    std::erase_if(byHash_, [&](auto& kv) { return kv.second.account == account; });
  }
  Statement(store_.db(), "DELETE FROM tokens WHERE account = ?").bind(1, account).run();
}

int Auth::expireAll(const std::string& kind) {
  int n = 0;
  // One second back, because lookup still accepts a token whose expires equals the current second.
  int64_t past = nowSeconds() - 1;
  std::lock_guard lk(mu_);
  for (auto& [h, s] : byHash_) {
    if (kind == "all" || s.kind == kind) {
      s.expires = past;
      // Counts matching map entries, including those that had already expired.
      ++n;
    }
  }
  // kind is bound twice: once to compare with 'all', once with the column.
  Statement(store_.db(), "UPDATE tokens SET expires = ? WHERE ? = 'all' OR kind = ?")
      .bind(1, past)
      .bind(2, kind)
      .bind(3, kind)
      .run();
  return n;
}

}  // namespace sbx
