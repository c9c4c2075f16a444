// Conflict-safe writes. A record's version is its `updatedAt`; a sheet (a score sheet, a register,
// a timetable week) keeps a version of its own. Every write that changes a record or sheet gives it
// a fresh version, and a write that names the version it was based on (If-Match: "<version>") is
// refused with 412 and the current record when that version is no longer the current one, so an
// offline edit never silently overwrites a colleague's newer change. A write without If-Match is
// applied as before.
//
// In a route that changes an existing record:
//
//   const json* cur = api.store.find("students", c.var("id"));
//   if (!cur) return fail(404, "Student not found.");
//   if (auto stale = staleRecord(c, *cur, [&] { return api.expand("students", *cur); })) return *stale;
//   json st = *cur;  ... change st ...
//   touch(st);
//   api.store.update("students", st);
//
// For a sheet, keep its version in a field of its own (`version`), check it with `staleWrite` and
// give it `newVersion()` whenever any of its rows changes.
#pragma once
#include <functional>
#include <optional>
#include <string>

#include "api.h"

namespace sbx {

extern const char* const kIfMatchHeader;
extern const char* const kStaleVersionMessage;

// A fresh version: the time now (ISO 8601 with milliseconds), later than every version this process
// handed out before, so two writes within one millisecond still leave different versions.
std::string newVersion();

// Gives a changed record a fresh version (its `updatedAt`) and returns it.
std::string touch(json& record);

// The version of a record as the client sees it: `updatedAt`, else `createdAt`, else empty.
std::string versionOf(const json& record);

// The versions an If-Match header names ("<v>", W/"<v>" or a bare <v>, comma-separated); "*"
// stands for any. Empty when the request carries no If-Match.
std::vector<std::string> ifMatchVersions(const Ctx& c);

// Checks the request's If-Match against the current version. Without If-Match, with "*", with a
// current version that is empty (a record never versioned) or with a matching version it answers
// nothing and the write goes ahead; otherwise a 412 whose `data` is `shown()` (the current record
// as the route's answers show it) and whose `version` is the current version.
std::optional<Reply> staleWrite(const Ctx& c, const std::string& current, const std::function<json()>& shown);
std::optional<Reply> staleRecord(const Ctx& c, const json& record, const std::function<json()>& shown);

}  // namespace sbx
