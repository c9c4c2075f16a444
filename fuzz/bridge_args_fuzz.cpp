// The bridge's argument decoding: any JSON value the document's engine can hand over (including
// {"$bytes": ...} and deep nesting) becomes JSON on this side, and back, without harm.
#include <jsc/jsc.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "shell/js_value.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static JSCContext* ctx = jsc_context_new();
  const std::string text(reinterpret_cast<const char*>(data), size);
  JSCValue* value = jsc_value_new_from_json(ctx, text.c_str());
  jsc_context_clear_exception(ctx);
  if (!value) return 0;
  try {
    const nlohmann::json decoded = zenlora::json_from_js(value);
    JSCValue* back = zenlora::js_from_json(ctx, decoded);
    const nlohmann::json again = zenlora::json_from_js(back);
    g_object_unref(back);
    // What was decoded once comes back across the bridge unchanged.
    if (again != decoded) abort();
  } catch (const std::invalid_argument&) {
    // Nesting beyond the bridge's limit is refused, as the bridge reports it.
  }
  g_object_unref(value);
  return 0;
}
