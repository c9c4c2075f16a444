// Branch campuses: the list (searched and paged here), creation, edits, deletion and the choice of
// the main campus. Only a director manages campuses.
//
// The main-campus mark is one fact of the school kept on every campus, so choosing a main campus
// rewrites it on all of them and each gets a fresh version: a choice made on an old copy of the
// list is then refused as stale (412) and its answer names the main campus as it now stands
// (`mainBranch`), so the client sees a colleague's other choice instead of overwriting it.
#include <algorithm>

#include "api.h"
#include "validate.h"
#include "versions.h"

namespace sbx {

namespace {

const std::vector<std::string> kBranchManagers = {"director"};

constexpr size_t kCodeLength = 20;
constexpr size_t kDescriptionLength = 500;

std::string checkBranchFields(const json& b) {
  return checkFields(b, {{"branchName", FieldType::Text, kNameLength},
                         {"branchCode", FieldType::Text, kCodeLength},
                         {"schoolId", FieldType::Text, kIdLength},
                         {"address", FieldType::Text, kAddressLength},
                         {"city", FieldType::Text, kNameLength},
                         {"state", FieldType::Text, kNameLength},
                         {"lga", FieldType::Text, kNameLength},
                         {"phoneNumber", FieldType::Text, kPhoneLength},
                         {"email", FieldType::Text, kEmailLength},
                         {"description", FieldType::Text, kDescriptionLength}});
}

const char* const kTextFields[] = {"address", "city", "state", "lga", "phoneNumber", "email", "description"};

std::vector<const json*> schoolBranches(Api& api) {
  std::vector<const json*> out;
  auto& c = api.store.coll("branches");
  for (auto& id : c.order) out.push_back(&c.byId.at(id));
  return out;
}

// Another campus of the school already carries this name or code (compared without case).
bool taken(Api& api, const char* field, const std::string& value, const std::string& exceptId = "") {
  std::string l = lower(value);
  for (auto* b : schoolBranches(api))
    if (str(*b, "_id") != exceptId && lower(str(*b, field)) == l) return true;
  return false;
}

std::string newCode(Api& api) {
  for (int n = static_cast<int>(schoolBranches(api).size()) + 1;; ++n) {
    char code[16];
    snprintf(code, sizeof code, "BR-%03d", n);
    if (!taken(api, "branchCode", code)) return code;
  }
}

json mainBranchOf(Api& api) {
  for (auto* b : schoolBranches(api))
    if (b->value("isMainBranch", false))
      return {{"_id", (*b)["_id"]}, {"branchName", (*b)["branchName"]}, {"name", (*b)["branchName"]}};
  return nullptr;
}

// A campus as the answers show it, with the school's main campus beside it (for a stale choice).
json shownWithMain(Api& api, const json& branch) {
  json out = api.expand("branches", branch);
  out["mainBranch"] = mainBranchOf(api);
  return out;
}

}  // namespace

void registerBranchRoutes(Api& api) {
  Route cached;
  cached.cacheable = true;
  Route directors;
  directors.roles = kBranchManagers;

  api.route(
      "GET", "/branches",
      [&api](Ctx& c) {
        auto items = api.select("branches", c, {{"status", "status"}});
        std::string q = lower(c.q("q"));
        // The search box offers name, code, state and address; the city too, which the card shows.
        if (!q.empty())
          std::erase_if(items, [&](const json& b) {
            for (auto f : {"branchName", "branchCode", "state", "address", "city"})
              if (lower(str(b, f)).find(q) != std::string::npos) return false;
            return true;
          });
        json pg = api.page(items, c);
        return ok({{"message", "Branches fetched"}, {"data", items}, {"pagination", pg}});
      },
      cached);

  api.route(
      "POST", "/branches",
      [&api](Ctx& c) {
        const json& b = c.body;
        if (!b.is_object()) return fail(400, "Expected a branch.");
        if (auto e = checkBranchFields(b); !e.empty()) return fail(400, e);
        std::string name = str(b, "branchName");
        if (name.empty()) return fail(400, "branchName is required.");
        // A campus is added to the signed-in member's own school only.
        if (hasText(b, "schoolId") && str(b, "schoolId") != str(*c.user, "school"))
          return fail(403, "You may add campuses to your own school only.");
        std::string email = lower(str(b, "email"));
        if (!email.empty() && !looksLikeEmail(email)) return fail(400, "The e-mail address is not valid.");
        if (taken(api, "branchName", name)) return fail(409, "A campus with this name already exists.");
        std::string code = str(b, "branchCode");
        if (code.empty())
          code = newCode(api);
        else if (taken(api, "branchCode", code))
          return fail(409, "A campus with this branch code already exists.");
        std::string now = newVersion();
        json branch = {{"_id", newObjectId()},
                       {"branchName", name},
                       {"branchCode", code},
                       {"status", "active"},
                       {"isMainBranch", schoolBranches(api).empty()},
                       {"branchManager", nullptr},
                       {"studentCount", 0},
                       {"staffCount", 0},
                       {"school", api.schoolId()},
                       {"createdAt", now},
                       {"updatedAt", now}};
        for (auto f : kTextFields) branch[f] = str(b, f);
        branch["email"] = email;
        api.store.insert("branches", branch);
        api.log("branch", "Branch created", name + " (" + code + ") was added", c);
        return ok({{"message", "Branch created successfully"}, {"data", api.expand("branches", branch)}});
      },
      directors);

  api.route(
      "PUT", "/branches/{id}",
      [&api](Ctx& c) {
        const json* cur = api.store.find("branches", c.var("id"));
        if (!cur) return fail(404, "Branch not found.");
        if (auto stale = staleRecord(c, *cur, [&] { return shownWithMain(api, *cur); })) return *stale;
        const json& b = c.body;
        if (!b.is_object()) return fail(400, "Expected a branch.");
        if (auto e = checkBranchFields(b); !e.empty()) return fail(400, e);
        if (b.contains("branchCode") && str(b, "branchCode") != str(*cur, "branchCode"))
          return fail(400, "The branch code cannot be changed.");
        json m = *cur;
        if (b.contains("branchName")) {
          std::string name = str(b, "branchName");
          if (name.empty()) return fail(400, "branchName is required.");
          if (taken(api, "branchName", name, str(m, "_id")))
            return fail(409, "A campus with this name already exists.");
          m["branchName"] = name;
        }
        for (auto f : kTextFields)
          if (b.contains(f) && !b[f].is_null()) m[f] = str(b, f);
        if (b.contains("email")) {
          std::string email = lower(str(b, "email"));
          if (!email.empty() && !looksLikeEmail(email)) return fail(400, "The e-mail address is not valid.");
          m["email"] = email;
        }
        touch(m);
        api.store.update("branches", m);
        api.log("branch", "Branch updated", str(m, "branchName") + " was updated", c);
        return ok({{"message", "Branch updated successfully"}, {"data", api.expand("branches", m)}});
      },
      directors);

  api.route(
      "DELETE", "/branches/{id}",
      [&api](Ctx& c) {
        const json* cur = api.store.find("branches", c.var("id"));
        if (!cur) return fail(404, "Branch not found.");
        if (cur->value("isMainBranch", false))
          return fail(400, "The main campus cannot be deleted. Make another campus the main campus first.");
        std::string name = str(*cur, "branchName");
        api.store.remove("branches", c.var("id"));
        api.log("branch", "Branch deleted", name + " was deleted", c);
        return ok({{"message", "Branch deleted successfully"}});
      },
      directors);

  api.route(
      "PATCH", "/branches/{id}/set-main",
      [&api](Ctx& c) {
        const json* cur = api.store.find("branches", c.var("id"));
        if (!cur) return fail(404, "Branch not found.");
        if (auto stale = staleRecord(c, *cur, [&] { return shownWithMain(api, *cur); })) return *stale;
        std::string id = c.var("id");
        std::string name = str(*cur, "branchName");
        if (!cur->value("isMainBranch", false)) {
          std::vector<json> all;
          for (auto* b : schoolBranches(api)) all.push_back(*b);
          for (auto& b : all) {
            b["isMainBranch"] = str(b, "_id") == id;
            touch(b);
            api.store.update("branches", b);
          }
          api.log("branch", "Main campus changed", name + " is now the main campus", c);
        }
        return ok(
            {{"message", "Main campus updated"}, {"data", api.expand("branches", api.store.get("branches", id))}});
      },
      directors);
}

// The demo campuses were seeded before versions existed: each gets its first version.
void finishBranchDemo(Store& store) {
  std::vector<json> all;
  auto& c = store.coll("branches");
  for (auto& id : c.order) all.push_back(c.byId.at(id));
  for (auto& b : all) {
    b["updatedAt"] = b["createdAt"];
    store.update("branches", b);
  }
}

}  // namespace sbx
