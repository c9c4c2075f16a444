#pragma once
// Converts between the script engine's values and JSON. Typed arrays and ArrayBuffers travel as
// JSON binary values, so body bytes cross the bridge as bytes, never as arrays of numbers.
#include <jsc/jsc.h>

#include <nlohmann/json.hpp>

namespace zenlora {

nlohmann::json json_from_js(JSCValue* value);
// Returns a new reference.
JSCValue* js_from_json(JSCContext* context, const nlohmann::json& value);

}  // namespace zenlora
