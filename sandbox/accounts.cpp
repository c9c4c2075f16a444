// Sign-in, token refresh, password change and the signed-in member's own records.
#include "api.h"

namespace sbx {

namespace {

// Compares the trimmed, lower-cased login with both email and staffId, so either one signs a
// member in. The blank check comes first because a blank login would otherwise match a record
// whose email or staffId is blank. When two records match, the earlier one in collection order
// wins. It takes no lock itself: the caller must hold store.mu while it walks the collection.
std::string findStaffByLogin(Store& store, const std::string& login) {
  std::string l = lower(trim(login));
  if (l.empty()) return "";
  auto& c = store.coll("staff");
  for (auto& id : c.order) {
    auto& d = c.byId.at(id);
    if (lower(str(d, "email")) == l || lower(str(d, "staffId")) == l) return id;
  }
  return "";
}

// Looks at the first settings record only. A missing record, a missing key or any number other
// than 3 gives 2, so a stored 5 is answered as 2.
int noOfCa(Store& store) {
  auto& c = store.coll("schoolSettings");
  if (c.order.empty()) return 2;
  return c.byId.at(c.order.front()).value("noOfCa", 2) == 3 ? 3 : 2;
}

}  // namespace

void registerAuthRoutes(Api& api) {
  Route pub;
  pub.isPublic = true;

  Route signIn = pub;
  // The handler takes api.store.mu itself, in two separate stretches.
  signIn.locksItself = true;
  api.route(
      "POST", "/staff/login",
      [&api](Ctx& c) {
        std::string email = c.body.is_object() ? str(c.body, "email") : "";
        std::string password = c.body.is_object() && c.body.contains("password") && c.body["password"].is_string()
                                   ? c.body["password"].get<std::string>()
                                   : "";
        if (email.empty() || password.empty()) return fail(400, "Email and password are required.");
        // Both outlive the first lock, and the hash is a copy, so it can be checked with the store
        // unlocked. An unknown login has no early exit: it goes on to checkHash with an empty
        // hash, and its refusal reads the same as that for a wrong password.
        std::string id;
        std::optional<std::string> hash;
        {
          std::lock_guard lk(api.store.mu);
          id = findStaffByLogin(api.store, email);
          if (!id.empty()) hash = api.auth.passwordHash(id);
        }
        // Argon2 takes a good tenth of a second: other requests go on meanwhile.
        if (!Auth::checkHash(hash, password)) return fail(401, "Invalid email or password.");
        std::lock_guard lk(api.store.mu);
        if (api.auth.passwordHash(id) != hash) return fail(401, "Invalid email or password.");  // changed meanwhile
        // Read only under the second lock, so a deactivation made during the hash check is seen.
        // The status test follows the password test, so the 403 goes only to someone who gave the
        // right password.
        const json& staff = api.store.get("staff", id);
        if (str(staff, "status") != "active")
          return fail(403, "This account has been deactivated. Contact your school administrator.");
        // Opened after the last refusal: issuing the tokens and writing the log entry both belong
        // between here and commit().
        Txn txn(api.store);
        TokenPair t = api.auth.issue(id);
        json member = api.staffPublic(staff, true);
        bool mustChange = staff.value("passwordUpdateRequired", false);
        c.account = id;
        api.log("auth", "Login", str(staff, "firstName") + " " + str(staff, "surname") + " signed in", c);
        txn.commit();
        return ok({{"message", "Login successful"},
                   {"data",
                    {{"token", t.access},
                     {"refreshToken", t.refresh},
                     {"staffMember", member},
                     {"passwordUpdateRequired", mustChange},
                     {"noOfCa", noOfCa(api.store)},
                     {"expiresIn", api.auth.accessTtl()}}}});
      },
      signIn);

  Route refresh = pub;
  // Although a GET, this route changes state: it revokes one token and issues a new pair.
  refresh.mutates = true;
  api.route(
      "GET", "/staff/refresh-access-token",
      [&api](Ctx& c) {
        // Counted before any check, so refused requests are included.
        ++api.auth.refreshRequests;
        auto s = api.auth.lookup(c.bearer, "refresh");
        if (!s) return fail(401, "Invalid or expired refresh token. Please sign in again.");
        // The record is looked up again at each refresh, so a member deactivated since sign-in
        // gets no new pair.
        const json* staff = api.store.find("staff", s->account);
        if (!staff || str(*staff, "status") != "active") return fail(401, "This account is no longer active.");
        // The refresh token is used up: each refresh hands out a new pair.
        api.auth.revoke(c.bearer);
        TokenPair t = api.auth.issue(s->account);
        return ok({{"message", "Access token refreshed"},
                   {"data",
                    {{"token", t.access},
                     {"accessToken", t.access},
                     {"refreshToken", t.refresh},
                     {"expiresIn", api.auth.accessTtl()}}}});
      },
      refresh);

  // The handlers for the password and the profile dereference c.user without a test, so they rely
  // on a signed-in member being set before they run.
  Route during;
  during.duringPasswordChange = true;

  api.route(
      "PUT", "/staff/update-password",
      [&api](Ctx& c) {
        // A missing key or a value that is not text gives "", which the next check refuses. Text
        // is returned as sent, without trimming, so spaces count as part of a password.
        auto text = [&](const char* k) {
          return c.body.is_object() && c.body.contains(k) && c.body[k].is_string() ? c.body[k].get<std::string>() : "";
        };
        std::string current = text("currentPassword"), next = text("newPassword");
        if (current.empty() || next.empty()) return fail(400, "Current and new password are required.");
        if (!api.auth.checkPassword(c.account, current)) return fail(400, "The current password is incorrect.");
        if (next.size() < 8) return fail(400, "The new password must be at least 8 characters long.");
        // Plain text can be compared here because current has just been checked against the stored
        // hash.
        if (next == current) return fail(400, "The new password must differ from the current one.");
        api.auth.setPasswordHash(c.account, Auth::hashPassword(next));
        json staff = *c.user;
        staff["passwordUpdateRequired"] = false;
        staff["updatedAt"] = isoNow();
        api.store.update("staff", staff);
        api.log("auth", "Password changed",
                str(staff, "firstName") + " " + str(staff, "surname") + " changed their password", c);
        return ok({{"message", "Password updated successfully"}, {"data", {{"passwordUpdateRequired", false}}}});
      },
      during);

  api.route(
      "GET", "/staff/me",
      [&api](Ctx& c) {
        json me = api.staffPublic(*c.user, true);
        return ok({{"message", "Profile fetched"}, {"data", me}, {"staffMember", me}});
      },
      during);

  api.route(
      "POST", "/staff/logout",
      [&api](Ctx& c) {
        api.auth.revoke(c.bearer);
        return ok({{"message", "Signed out"}, {"data", nullptr}});
      },
      during);
}

}  // namespace sbx
