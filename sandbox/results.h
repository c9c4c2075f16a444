// Score sheets and generated results, shared by their routes and the demo seed.
#pragma once
#include <functional>
#include <string>

#include "store.h"

namespace sbx {

// Works out the termly results of one class from its saved score sheets on the school's grading
// scale: subject lines, averages and class positions (equal averages share a place). Results made
// before for the same class and period keep their identity and comments. Returns the number of
// results, or -1 with `error` set. Inside a transaction.
int generateResults(Store& store, const std::string& classId, const std::string& sessionId, const std::string& termId,
                    const std::string& stamp, const std::function<std::string()>& newId, std::string& error);

// The demo school's score sheets (filled, half-filled and empty, this session and last) and the
// results generated from them. Deterministic; inside the seed's transaction.
void seedScoreSheets(Store& store);

}  // namespace sbx
