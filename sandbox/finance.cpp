// Money and stock: fee schedules, payment verification and receipts, expenses with their approval,
// and the inventory with its stock movements.
#include <cmath>
#include <optional>

#include "api.h"
#include "validate.h"
#include "versions.h"

namespace sbx {

namespace {

// Serves the money and stock routes of the API, with the small checkers and formatters they share.
// Handlers that change an existing record look it up, check the request, change a copy and store
// that copy, so a refusal on the way leaves the stored record as it was. Expenses start as pending
// and are approved or rejected; stock changes through restock and issue, which append to the
// item's movements. Each change is logged before the reply is built.
const std::vector<std::string> kFinanceRoles = {"director", "principal", "head-master", "head-mistress",
                                                "finance-officer"};
// Stock also admits the admin-officer, who is absent from the finance list above.
const std::vector<std::string> kStockRoles = {"director",      "principal",     "head-master",
                                              "head-mistress", "admin-officer", "finance-officer"};

// readItem accepts only these exact spellings. The first entry is also the fallback for a body
// without a category, so reordering the list changes that default.
const std::vector<std::string> kCategories = {"Textbooks",           "Classroom Furniture",   "Laboratory & Science",
                                              "IT & Electronics",    "Sports Equipment",      "Uniforms & Apparel",
                                              "Office & Stationery", "Facility & Maintenance"};

// The demo reference whose verification answer carries no `success` (an old gateway's answer shape).
const char* kNoStatusReference = "PSK_DEMO_LEGACY";

// Far below 2^53 (about 9e15), so a double holds every whole amount up to this bound exactly.
constexpr double kMaxNaira = 1e12;
constexpr double kMaxUnits = 1e9;

// A comma goes in wherever the number of digits still to come is a multiple of three: 1234567 has
// 6 left at index 1 and 3 left at index 4, giving NGN 1,234,567. The i > 0 test prevents a leading
// comma for lengths such as 3 or 6. The callers pass amounts already checked to be at least 1.
std::string money(int64_t n) {
  std::string digits = std::to_string(n), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return "NGN " + out;
}

// Whether a term (its `session` holds the session's name or id) belongs to a session.
bool termOfSession(const json& term, const json& session) {
  std::string s = str(term, "session");
  return s == str(session, "session") || s == str(session, "_id");
}

// --- expenses ---------------------------------------------------------------------------------------

// The three period references and the amount and reason of an expense body, checked.
std::string readExpense(Api& api, const json& b, json& into) {
  // Returns an empty string on success and the client's message otherwise. `into` is written only
  // after the last check, so a refused body leaves it untouched.
  if (!b.is_object()) return "Expected an expense record.";
  if (auto e = checkFields(b, {{"reason", FieldType::Text, kAddressLength},
                               {"session", FieldType::Text, kIdLength},
                               {"term", FieldType::Text, kIdLength},
                               {"section", FieldType::Text, kIdLength}});
      !e.empty())
    return e;
  std::string reason = str(b, "reason");
  if (reason.empty()) return "reason is required.";
  int64_t amount = 0;
  if (auto e = wholeNumber(b, "amountSpent", 1, kMaxNaira, true, amount); !e.empty()) return e;
  // Each reference is looked up in its own collection first; the term check below then loads two
  // of them with get and relies on their being there.
  for (auto [field, coll] : {std::pair{"session", "sessions"}, {"term", "terms"}, {"section", "sections"}}) {
    if (!hasText(b, field)) return std::string(field) + " is required.";
    if (!api.store.find(coll, str(b, field))) return std::string(field) + " not found.";
  }
  // Existence is not enough: a term of another session would file the expense under a period that
  // does not exist.
  if (!termOfSession(api.store.get("terms", str(b, "term")), api.store.get("sessions", str(b, "session"))))
    return "The term does not belong to the chosen session.";
  into["reason"] = reason;
  into["amountSpent"] = amount;
  into["session"] = str(b, "session");
  into["term"] = str(b, "term");
  into["section"] = str(b, "section");
  return "";
}

// A decision is taken on a pending expense only: a second decision over a colleague's is refused.
std::optional<Reply> undecided(const json& e) {
  // nullopt lets the decision go ahead; otherwise the caller returns this reply as its own answer.
  std::string status = str(e, "status");
  if (status == "pending") return std::nullopt;
  return fail(409, "This expense was already " + status + ".");
}

// --- inventory --------------------------------------------------------------------------------------

std::string stockStatus(const json& item) {
  // The status is derived, so it must be worked out again after the quantity or threshold changes
  // and before the item is stored. Disposed is tested first and therefore sticks whatever the
  // quantity. With a threshold of 10, a quantity of 0 is out_of_stock, 10 is low_stock and 11 is
  // in_stock.
  if (str(item, "status") == "disposed") return "disposed";
  // An absent quantity or threshold counts as 0.
  double q = item.value("quantity", 0.0), min = item.value("minThreshold", 0.0);
  if (q <= 0) return "out_of_stock";
  if (q <= min) return "low_stock";
  return "in_stock";
}

// The descriptive fields of an item body (every field but the quantity), checked.
std::string readItem(const json& b, json& into, bool creating) {
  // Creation fills absent fields with defaults; an update touches only the keys the body contains,
  // so a partial body keeps the rest. `into` may be partly filled when an error comes back, so
  // callers must pass a scratch object and drop it on failure.
  if (!b.is_object()) return "Expected an inventory item.";
  if (auto e = checkFields(b, {{"itemName", FieldType::Text, 200},
                               {"category", FieldType::Text, 60},
                               {"unit", FieldType::Text, 40},
                               {"location", FieldType::Text, 200},
                               {"supplier", FieldType::Text, 200}});
      !e.empty())
    return e;
  // An update may leave itemName out, but one that sends it empty is refused rather than blanking
  // the name.
  if (creating || b.contains("itemName")) {
    if (str(b, "itemName").empty()) return "itemName is required.";
    into["itemName"] = str(b, "itemName");
  }
  if (creating || b.contains("category")) {
    // The fallback passes through the same membership test as a category sent by the client.
    std::string cat = hasText(b, "category") ? str(b, "category") : kCategories.front();
    if (std::find(kCategories.begin(), kCategories.end(), cat) == kCategories.end())
      return "category must be one of the inventory categories.";
    into["category"] = cat;
  }
  int64_t n = 0;
  if (b.contains("minThreshold")) {
    if (auto e = wholeNumber(b, "minThreshold", 0, kMaxUnits, false, n); !e.empty()) return e;
    into["minThreshold"] = n;
  } else if (creating) {
    // With a threshold of 0 the new item goes straight from in_stock to out_of_stock, as no
    // quantity above 0 can be low.
    into["minThreshold"] = 0;
  }
  if (b.contains("unitCost")) {
    if (auto e = wholeNumber(b, "unitCost", 0, kMaxNaira, false, n); !e.empty()) return e;
    into["unitCost"] = n;
  } else if (creating) {
    into["unitCost"] = 0;
  }
  // The unit is printed after a count in messages and log lines, so an empty one becomes "units".
  if (creating || b.contains("unit")) into["unit"] = hasText(b, "unit") ? str(b, "unit") : "units";
  // Here an update may clear a value: an empty text is stored as sent, while a key left out keeps
  // the old value.
  for (auto k : {"location", "supplier"})
    if (creating || b.contains(k)) into[k] = str(b, k);
  return "";
}

// A positive count from a JSON number; `whole` refuses fractions.
std::string positiveCount(const json& b, const char* field, bool whole, double& out) {
  // `out` is written only when every test has passed. The type test must come before get<double>,
  // which throws on a string.
  auto it = b.find(field);
  if (it == b.end() || it->is_null()) return std::string(field) + " is required.";
  if (!it->is_number()) return std::string(field) + " must be a number.";
  double v = it->get<double>();
  // isfinite is needed for NaN, because NaN <= 0 is false and would slip past the second test.
  if (!std::isfinite(v) || v <= 0) return std::string(field) + " must be greater than zero.";
  // A value equals its own floor only without a fraction: 3.0 passes, 2.5 floors to 2 and is
  // refused.
  if (whole && std::floor(v) != v) return std::string(field) + " must be a whole number.";
  if (v > kMaxUnits) return std::string(field) + " is too large.";
  out = v;
  return "";
}

// Whole values become JSON integers, so 12.0 is stored as 12 while 2.5 stays a fraction. The bound
// lies just under 2^53, where a double still holds each whole number exactly and the cast cannot
// overflow.
json number(double v) {
  if (std::floor(v) == v && std::fabs(v) < 9e15) return json(static_cast<int64_t>(v));
  return json(v);
}

// Goes through number so that a message reads 12; std::to_string on the double would give
// 12.000000.
std::string countText(double v) {
  json j = number(v);
  return j.dump();
}

}  // namespace

// The handlers capture api by reference and run after this function has returned, so the Api
// object must outlive them. The two Route values carry the role lists: `finance` for fees,
// payments and expenses, `stock` for the inventory.
void registerFinanceRoutes(Api& api) {
  Route finance;
  finance.roles = kFinanceRoles;
  Route stock;
  stock.roles = kStockRoles;

  // --- fee schedules and payments -----------------------------------------------------------------

  api.route(
      "POST", "/schoolfees/create",
      [&api](Ctx& c) {
        const json& b = c.body;
        if (!b.is_object()) return fail(400, "Expected a fee schedule.");
        if (auto e = checkFields(b, {{"session", FieldType::Text, kIdLength},
                                     {"term", FieldType::Text, kIdLength},
                                     {"section", FieldType::Text, kIdLength},
                                     {"openDate", FieldType::Text, 30},
                                     {"closeDate", FieldType::Text, 30}});
            !e.empty())
          return fail(400, e);
        // A reference left out is a 400 and one that matches no record a 404. Expenses answer 400
        // for both, since readExpense hands back only a text.
        for (auto [field, coll] : {std::pair{"section", "sections"}, {"session", "sessions"}, {"term", "terms"}}) {
          if (!hasText(b, field)) return fail(400, std::string(field) + " is required.");
          if (!api.store.find(coll, str(b, field))) return fail(404, std::string(field) + " not found.");
        }
        const json& session = api.store.get("sessions", str(b, "session"));
        const json& term = api.store.get("terms", str(b, "term"));
        if (!termOfSession(term, session)) return fail(400, "The term does not belong to the chosen session.");
        // The fee itself must be at least 1, while the late fee may be 0.
        int64_t amount = 0, late = 0;
        if (auto e = wholeNumber(b, "amount", 1, kMaxNaira, true, amount); !e.empty()) return fail(400, e);
        if (auto e = wholeNumber(b, "lateFees", 0, kMaxNaira, false, late); !e.empty()) return fail(400, e);
        std::string open = str(b, "openDate"), close = str(b, "closeDate");
        if (!isDate(open)) return fail(400, "openDate must be a date (YYYY-MM-DD).");
        if (!isDate(close)) return fail(400, "closeDate must be a date (YYYY-MM-DD).");
        // Cuts off a time of day if one follows the date, since the comparison and the midnight
        // suffix added below both need the bare ten characters.
        open = open.substr(0, 10);
        close = close.substr(0, 10);
        // Comparing as text gives date order, because year, month and day come in that order with
        // fixed widths. Equal dates pass and give a window of one day.
        if (open > close) return fail(400, "The opening date may not fall after the due date.");
        // Section, session and term together identify a schedule, and only a match on all three is
        // a duplicate. The scan must come before the insert, or the new schedule would find
        // itself.
        for (auto& id : api.store.coll("schoolFees").order) {
          auto& f = api.store.get("schoolFees", id);
          if (str(f, "section") == str(b, "section") && str(f, "session") == str(b, "session") &&
              str(f, "term") == str(b, "term"))
            return fail(409, "A fee schedule already exists for this section, session and term.");
        }
        // One value for both times: updatedAt is also the record's version, so a new record's
        // version equals its creation time.
        std::string now = newVersion();
        json fee = {{"_id", newObjectId()},
                    {"session", str(b, "session")},
                    {"term", str(b, "term")},
                    {"section", str(b, "section")},
                    {"amount", amount},
                    {"lateFees", late},
                    {"openDate", open + "T00:00:00.000Z"},
                    {"closeDate", close + "T00:00:00.000Z"},
                    {"status", "active"},
                    {"school", api.schoolId()},
                    {"createdBy", c.account},
                    {"createdAt", now},
                    {"updatedAt", now}};
        api.store.insert("schoolFees", fee);
        api.log("fees", "Fee schedule created",
                str(api.store.get("sections", fee["section"]), "name") + " " + str(session, "session") + " " +
                    str(term, "term") + " term: " + money(amount),
                c);
        return ok({{"message", "School fees created successfully"}, {"data", api.expand("schoolFees", fee)}});
      },
      finance);

  // A GET that may change a payment (a pending one the gateway confirms), so it runs as a writer.
  Route verifying = finance;
  // Set on a copy, so the other finance routes keep their own setting.
  verifying.mutates = true;
  api.route(
      "GET", "/payment/verify-paystack-payment",
      [&api](Ctx& c) {
        std::string ref = c.q("reference");
        if (ref.empty()) return fail(400, "reference is required.");
        if (ref.size() > 100) return fail(400, "reference is too long.");
        // The scan runs to the end, so if two transactions shared a reference the later one in the
        // order would be taken.
        const json* found = nullptr;
        for (auto& id : api.store.coll("transactions").order) {
          auto& t = api.store.get("transactions", id);
          if (str(t, "reference") == ref) found = &t;
        }
        if (!found) return fail(404, "No payment with reference " + ref + " was found.");
        // A copy, so the stored payment changes only through the update below.
        json tx = *found;
        // Answered before source and status are looked at, and without a `success` key. The
        // reference must still exist among the transactions, because the 404 comes first.
        if (ref == kNoStatusReference)
          return ok({{"message", "Gateway answered: transaction " + ref + " looked up."},
                     {"data", {{"reference", ref}, {"gatewayResponse", "Approved by Financial Institution"}}}});
        if (str(tx, "source") != "online")
          return ok({{"success", false},
                     {"message", "This payment was recorded at the school (" + str(tx, "method") +
                                     "); there is nothing to verify with Paystack."}});
        std::string status = str(tx, "status");
        // The change happens once: a repeated call finds the payment successful, takes the next
        // branch and writes neither a record nor a log entry.
        if (status == "pending") {
          tx["status"] = "successful";
          // The right side of an assignment is evaluated first in C++17, so touch has finished
          // with tx before the verifiedAt entry is created.
          tx["verifiedAt"] = touch(tx);
          api.store.update("transactions", tx);
          api.log("fees", "Payment verified", ref + " confirmed by Paystack", c);
          return ok({{"success", true},
                     {"message", "Payment confirmed by Paystack and marked successful."},
                     {"data", api.expand("transactions", tx)}});
        }
        if (status == "successful")
          return ok({{"success", true},
                     {"message", "Payment verified successfully."},
                     {"data", api.expand("transactions", tx)}});
        // Reached with any status other than pending or successful, such as cancelled; nothing is
        // written.
        return ok(
            {{"success", false}, {"message", "Paystack reports this payment as abandoned; no money was received."}});
      },
      verifying);

  api.route(
      "GET", "/payment/receipt/{id}",
      [&api](Ctx& c) {
        const json* tx = api.store.find("transactions", c.var("id"));
        if (!tx) return fail(404, "Payment not found.");
        // A 409 and not a 404, as the payment exists but its state does not allow a receipt.
        if (str(*tx, "status") != "successful") return fail(409, "A receipt is issued only for a successful payment.");
        const json& s = api.store.get("schools", api.schoolId());
        // Picks single fields, so the reply does not carry the whole school record.
        json school = {{"schoolName", str(s, "schoolName")},
                       {"logo", str(s, "logo")},
                       {"motto", str(s, "motto")},
                       {"address", str(s, "address")},
                       {"phoneNumber", str(s, "phoneNumber")},
                       {"email", str(s, "email")}};
        return ok({{"message", "Receipt fetched"},
                   {"data", {{"transaction", api.expand("transactions", *tx)}, {"school", school}}}});
      },
      finance);

  // --- expenses -----------------------------------------------------------------------------------

  api.route(
      "POST", "/expenses",
      [&api](Ctx& c) {
        json e = json::object();
        // readExpense copies only its five fields, so a status or createdBy sent in the body has
        // no effect; both are set below.
        if (auto err = readExpense(api, c.body, e); !err.empty()) return fail(400, err);
        std::string now = newVersion();
        e["_id"] = newObjectId();
        e["status"] = "pending";
        e["note"] = "";
        e["createdBy"] = c.account;
        e["school"] = api.schoolId();
        e["createdAt"] = now;
        e["updatedAt"] = now;
        api.store.insert("expenses", e);
        api.log("expense", "Expense requested", str(e, "reason") + ": " + money(e["amountSpent"]), c);
        return ok({{"message", "Expense recorded"}, {"data", api.expand("expenses", e)}});
      },
      finance);

  api.route(
      "PUT", "/expenses/{id}",
      [&api](Ctx& c) {
        const json* cur = api.store.find("expenses", c.var("id"));
        if (!cur) return fail(404, "Expense not found.");
        // Done before the body is checked, so a stale edit gets this reply even if its body is
        // also invalid. The lambda supplies the current record in the expanded form that the other
        // replies use.
        if (auto stale = staleRecord(c, *cur, [&] { return api.expand("expenses", *cur); })) return *stale;
        json e = *cur;
        // The body must be complete here too, as readExpense has no partial mode. Starting from
        // the stored record keeps the fields it does not write, such as status, note and
        // createdBy.
        if (auto err = readExpense(api, c.body, e); !err.empty()) return fail(400, err);
        touch(e);
        api.store.update("expenses", e);
        api.log("expense", "Expense updated", str(e, "reason") + ": " + money(e["amountSpent"]), c);
        return ok({{"message", "Expense updated"}, {"data", api.expand("expenses", e)}});
      },
      finance);

  // `approving` is captured by value, so each of the two handlers keeps its own setting after the
  // loop has ended.
  for (bool approving : {true, false}) {
    api.route(
        "PATCH", approving ? "/expenses/approve/{id}" : "/expenses/reject/{id}",
        [&api, approving](Ctx& c) {
          const json* cur = api.store.find("expenses", c.var("id"));
          if (!cur) return fail(404, "Expense not found.");
          if (!c.body.is_object()) return fail(400, "Expected a JSON object.");
          if (auto err = checkFields(c.body, {{"note", FieldType::Text, kAddressLength}}); !err.empty())
            return fail(400, err);
          std::string note = str(c.body, "note");
          // Only a rejection must give a reason; an approval stores the note as it came, empty
          // included.
          if (!approving && note.empty()) return fail(400, "A rejection note is required.");
          // Comes before the status check, so a client with an outdated copy gets the stale reply
          // and the current record rather than a bare 409.
          if (auto stale = staleRecord(c, *cur, [&] { return api.expand("expenses", *cur); })) return *stale;
          if (auto refused = undecided(*cur)) return *refused;
          json e = *cur;
          e["status"] = approving ? "approved" : "rejected";
          // The key tells which decision was taken. As only a pending expense gets this far, a
          // later call cannot add the other key.
          e[approving ? "approvedBy" : "rejectedBy"] = c.account;
          e["note"] = note;
          e["decidedAt"] = touch(e);
          api.store.update("expenses", e);
          api.log("expense", approving ? "Expense approved" : "Expense rejected", str(e, "reason"), c);
          return ok(
              {{"message", approving ? "Expense approved" : "Expense rejected"}, {"data", api.expand("expenses", e)}});
        },
        finance);
  }

  // --- inventory ----------------------------------------------------------------------------------

  api.route(
      "POST", "/inventory",
      [&api](Ctx& c) {
        json item = json::object();
        if (auto err = readItem(c.body, item, true); !err.empty()) return fail(400, err);
        int64_t qty = 0;
        // Read here and not in readItem, because that helper also serves updates, where a quantity
        // is refused.
        if (auto err = wholeNumber(c.body, "quantity", 0, kMaxUnits, false, qty); !err.empty()) return fail(400, err);
        std::string now = newVersion();
        item["_id"] = newObjectId();
        item["quantity"] = qty;
        // The opening stock is the first movement, so the stock is always the sum of the movements.
        item["movements"] = json::array();
        // An item created with 0 in stock starts with an empty list.
        if (qty > 0)
          item["movements"].push_back(
              {{"date", now}, {"type", "restock"}, {"quantity", qty}, {"note", "Opening stock"}});
        // Must follow the quantity and the threshold, which stockStatus reads from the item.
        item["status"] = stockStatus(item);
        item["school"] = api.schoolId();
        item["createdAt"] = now;
        item["updatedAt"] = now;
        api.store.insert("inventory", item);
        api.log("inventory", "Item added",
                str(item, "itemName") + " (" + std::to_string(qty) + " " + str(item, "unit") + ")", c);
        return ok({{"message", "Item added"}, {"data", item}});
      },
      stock);

  api.route(
      "PUT", "/inventory/{id}",
      [&api](Ctx& c) {
        const json* cur = api.store.find("inventory", c.var("id"));
        if (!cur) return fail(404, "Item not found.");
        // readItem would pass over the field in silence; the refusal tells the client that its
        // number was not applied.
        if (c.body.is_object() && c.body.contains("quantity"))
          return fail(400, "The quantity in stock changes only through a restock or an issue.");
        if (auto stale = staleRecord(c, *cur, [&] { return *cur; })) return *stale;
        json item = *cur;
        if (auto err = readItem(c.body, item, false); !err.empty()) return fail(400, err);
        // A new threshold can change the status with the quantity unchanged: raising it from 5 to
        // 20 on a stock of 12 turns in_stock into low_stock.
        item["status"] = stockStatus(item);
        touch(item);
        api.store.update("inventory", item);
        api.log("inventory", "Item updated", str(item, "itemName"), c);
        return ok({{"message", "Item updated"}, {"data", item}});
      },
      stock);

  api.route(
      "DELETE", "/inventory/{id}",
      [&api](Ctx& c) {
        const json* cur = api.store.find("inventory", c.var("id"));
        if (!cur) return fail(404, "Item not found.");
        // Copied before the removal, because cur points at the stored record and must not be read
        // afterwards.
        std::string name = str(*cur, "itemName");
        api.store.remove("inventory", c.var("id"));
        api.log("inventory", "Item deleted", name, c);
        return ok({{"message", "Item deleted"}, {"data", nullptr}});
      },
      stock);

  // Restock and issue change the stock relative to what it is when they arrive; the Idempotency-Key
  // of the write queue makes a replayed one count once.
  api.route(
      "PATCH", "/inventory/{id}/restock",
      [&api](Ctx& c) {
        const json* cur = api.store.find("inventory", c.var("id"));
        if (!cur) return fail(404, "Item not found.");
        if (!c.body.is_object()) return fail(400, "Expected a JSON object.");
        if (auto err = checkFields(c.body, {{"notes", FieldType::Text, kAddressLength}}); !err.empty())
          return fail(400, err);
        // stockStatus would keep such an item disposed whatever was added.
        if (str(*cur, "status") == "disposed") return fail(409, "This item was disposed of.");
        double added = 0;
        // A restock may add a fraction, such as 2.5; an issue takes whole counts only.
        if (auto err = positiveCount(c.body, "addedQuantity", false, added); !err.empty()) return fail(400, err);
        json item = *cur;
        // The movement and the new version share one time, so updatedAt equals the date of the
        // movement just added.
        std::string now = newVersion();
        // number keeps the stored form tidy: 10 + 2.5 is stored as 12.5, and another 2.5 makes it
        // the integer 15.
        item["quantity"] = number(item.value("quantity", 0.0) + added);
        // On a non-const object, operator[] adds a null entry for a missing key, so this test
        // covers an absent list as well as a value of another type.
        if (!item["movements"].is_array()) item["movements"] = json::array();
        item["movements"].push_back(
            {{"date", now}, {"type", "restock"}, {"quantity", number(added)}, {"note", str(c.body, "notes")}});
        item["status"] = stockStatus(item);
        item["updatedAt"] = now;
        api.store.update("inventory", item);
        api.log("inventory", "Restock", str(item, "itemName") + ": +" + countText(added), c);
        return ok({{"message", "Restock recorded"}, {"data", item}});
      },
      stock);

  api.route(
      "PATCH", "/inventory/{id}/issue",
      [&api](Ctx& c) {
        const json* cur = api.store.find("inventory", c.var("id"));
        if (!cur) return fail(404, "Item not found.");
        if (!c.body.is_object()) return fail(400, "Expected a JSON object.");
        if (auto err =
                checkFields(c.body, {{"issuedTo", FieldType::Text, 200}, {"note", FieldType::Text, kAddressLength}});
            !err.empty())
          return fail(400, err);
        double qty = 0;
        if (auto err = positiveCount(c.body, "quantity", true, qty); !err.empty()) return fail(400, err);
        std::string to = str(c.body, "issuedTo");
        if (to.empty()) return fail(400, "issuedTo is required.");
        double have = cur->value("quantity", 0.0);
        // Measured against the stock at this moment: with 5 left, a first issue of 3 leaves 2 and
        // a second one of 3 is refused. Taking exactly what is left passes and gives out_of_stock.
        if (qty > have) return fail(409, "Only " + countText(have) + " " + str(*cur, "unit") + " in stock.");
        json item = *cur;
        std::string now = newVersion();
        item["quantity"] = number(have - qty);
        if (!item["movements"].is_array()) item["movements"] = json::array();
        // The quantity is stored as a positive number and the type gives the direction, so a sum
        // over the movements must subtract the issues.
        item["movements"].push_back({{"date", now},
                                     {"type", "issue"},
                                     {"quantity", number(qty)},
                                     {"issuedTo", to},
                                     {"note", str(c.body, "note")}});
        item["status"] = stockStatus(item);
        item["updatedAt"] = now;
        api.store.update("inventory", item);
        api.log("inventory", "Issue", str(item, "itemName") + ": " + countText(qty) + " to " + to, c);
        return ok({{"message", "Items issued"}, {"data", item}});
      },
      stock);
}

}  // namespace sbx
