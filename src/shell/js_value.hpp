#pragma once
// Converts between the script engine's values and JSON. Bytes are JSON binary values on this side;
// across the bridge they are {"$bytes": base64} (typed arrays, where the engine hands them over
// as such, are taken too), never arrays of numbers.
#include <jsc/jsc.h>

#include <nlohmann/json.hpp>

namespace zenlora {

nlohmann::json json_from_js(JSCValue* value);
// Returns a new reference.
JSCValue* js_from_json(JSCContext* context, const nlohmann::json& value);

}  // namespace zenlora
