/*
 * Two recursive walks turn script values into JSON and back, sharing the "$bytes" key as the mark
 * for binary data. The way in limits its depth and throws on deeper input, while the way out
 * follows the JSON tree to its end. The trip is not symmetrical: undefined and functions come in
 * as null, and typed arrays of whatever element type become plain bytes. Engine values obtained on
 * the way are owned references, held in ValuePtr or released by hand.
 */
#include "shell/js_value.hpp"

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace zenlora {

using json = nlohmann::json;

namespace {

constexpr const char* kBytesKey = "$bytes";

struct Unref {
  void operator()(gpointer p) const { g_object_unref(p); }
};
using ValuePtr = std::unique_ptr<JSCValue, Unref>;

// The order of the tests matters: typed arrays, array buffers, arrays and functions are objects
// too, so the general object case must come last.
json convert(JSCValue* v, int depth) {
  // The outermost value has depth 0, so depth 32 still converts and 33 throws. The limit also ends
  // the walk of an object that contains itself.
  if (depth > 32) throw std::invalid_argument("arguments nest too deeply");
  if (jsc_value_is_undefined(v) || jsc_value_is_null(v)) return nullptr;
  if (jsc_value_is_boolean(v)) return bool(jsc_value_to_boolean(v));
  if (jsc_value_is_number(v)) {
    const double d = jsc_value_to_double(v);
    // Script numbers are doubles. Whole ones below 2^53 in size become JSON integers, so 3.0 is
    // stored as 3; 2.5, NaN, the infinities and anything from 2^53 up stay floating point.
    if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 9.007199254740992e15) return static_cast<long long>(d);
    return d;
  }
  if (jsc_value_is_string(v)) {
    gchar* s = jsc_value_to_string(v);
    json out = std::string(s ? s : "");
    g_free(s);
    return out;
  }
  if (jsc_value_is_typed_array(v)) {
    gsize length = 0;
    auto* data = static_cast<const std::uint8_t*>(jsc_value_typed_array_get_data(v, &length));
    // The length filled in above counts elements, not bytes: a Uint16Array of 3 elements has
    // length 3 but size 6, and the copy needs the 6.
    const gsize bytes = jsc_value_typed_array_get_size(v);
    return json::binary(std::vector<std::uint8_t>(data, data + bytes));
  }
  if (jsc_value_is_array_buffer(v)) {
    gsize size = 0;
    auto* data = static_cast<const std::uint8_t*>(jsc_value_array_buffer_get_data(v, &size));
    return json::binary(std::vector<std::uint8_t>(data, data + size));
  }
  if (jsc_value_is_array(v)) {
    ValuePtr len(jsc_value_object_get_property(v, "length"));
    const auto n = static_cast<guint>(jsc_value_to_int32(len.get()));
    json out = json::array();
    for (guint i = 0; i < n; ++i) {
      ValuePtr item(jsc_value_object_get_property_at_index(v, i));
      out.push_back(convert(item.get(), depth + 1));
    }
    return out;
  }
  // Without this test a function would be enumerated like an object and normally arrive as {}.
  if (jsc_value_is_function(v)) return nullptr;
  if (jsc_value_is_object(v)) {
    // {"$bytes": base64} is how the bridge script hands over bytes.
    if (jsc_value_object_has_property(v, kBytesKey)) {
      ValuePtr b64(jsc_value_object_get_property(v, kBytesKey));
      // A "$bytes" that is not a string falls through and is converted as an ordinary property.
      // When it is a string, the object's other properties are ignored.
      if (jsc_value_is_string(b64.get())) {
        gchar* text = jsc_value_to_string(b64.get());
        gsize n = 0;
        guchar* raw = g_base64_decode(text, &n);
        g_free(text);
        json out = json::binary(std::vector<std::uint8_t>(raw, raw + n));
        g_free(raw);
        return out;
      }
    }
    json out = json::object();
    gchar** names = jsc_value_object_enumerate_properties(v);
    // The list is null for an object without enumerable properties, which then gives {}.
    for (gchar** n = names; n && *n; ++n) {
      ValuePtr item(jsc_value_object_get_property(v, *n));
      out[*n] = convert(item.get(), depth + 1);
    }
    g_strfreev(names);
    return out;
  }
  return nullptr;
}

}  // namespace

json json_from_js(JSCValue* value) { return convert(value, 0); }

JSCValue* js_from_json(JSCContext* ctx, const json& v) {
  switch (v.type()) {
    case json::value_t::binary: {
      // Replies cross to the document as structured data where typed arrays lose their type, so
      // bytes travel as base64 and the bridge script turns them back into a Uint8Array.
      const auto& bytes = v.get_binary();
      // The GBytes made from this buffer takes it over and frees it, so no g_free follows.
      gchar* b64 = g_base64_encode(bytes.data(), bytes.size());
      // From bytes: several times faster than jsc_value_new_string for a large text.
      GBytes* raw = g_bytes_new_take(b64, std::strlen(b64));
      JSCValue* text = jsc_value_new_string_from_bytes(ctx, raw);
      g_bytes_unref(raw);
      JSCValue* obj = jsc_value_new_object(ctx, nullptr, nullptr);
      jsc_value_object_set_property(obj, kBytesKey, text);
      g_object_unref(text);
      return obj;
    }
    case json::value_t::object: {
      JSCValue* obj = jsc_value_new_object(ctx, nullptr, nullptr);
      for (const auto& [k, item] : v.items()) {
        // The parent takes its own reference to the child, so ours can go at the end of each turn.
        ValuePtr child(js_from_json(ctx, item));
        jsc_value_object_set_property(obj, k.c_str(), child.get());
      }
      return obj;
    }
    case json::value_t::array: {
      JSCValue* arr = jsc_value_new_array(ctx, G_TYPE_NONE);
      guint i = 0;
      for (const auto& item : v) {
        ValuePtr child(js_from_json(ctx, item));
        jsc_value_object_set_property_at_index(arr, i++, child.get());
      }
      return arr;
    }
    case json::value_t::string:
      return jsc_value_new_string(ctx, v.get_ref<const std::string&>().c_str());
    case json::value_t::boolean:
      return jsc_value_new_boolean(ctx, v.get<bool>());
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float:
      // Integers beyond 2^53 are rounded to the nearest double: 9007199254740993 arrives as
      // 9007199254740992.
      return jsc_value_new_number(ctx, v.get<double>());
    default:
      return jsc_value_new_null(ctx);
  }
}

}  // namespace zenlora
