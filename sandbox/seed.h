// The demo school: deterministic, so two sandboxes started with it hold the same records.
#pragma once
#include "api.h"

namespace sbx {
void seedDemo(Store& store, Auth& auth, const Options& opt);
}
