// The bridge's wire format: the key, the bounds and the bytes, without a window.
#include <gtest/gtest.h>

#include <string>

#include "shell/bridge_message.hpp"

using namespace zenlora;

namespace {
// Goes directly in front of the JSON text, with no separator between them.
const std::string kKey = "k3yOfThisStartXXXXXXXXXXXXXXXXXX";

// nested(2) gives "[[]]". The tests put 30 levels on the accepted side of the depth bound and 40
// on the refused side.
std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }
}  // namespace

// An object of the form {"$bytes": text} has to become a binary value wherever it stands, here as
// a field and inside an array. "AAEC/w==" decodes to the bytes 0, 1, 2 and 255, and an empty text
// still counts as binary.
TEST(BridgeMessage, DecodesCommandArgumentsAndBytes) {
  BridgeMessage m;
  std::string error;
  ASSERT_TRUE(decode_bridge_message(
      kKey + R"({"command":"http_create","args":{"url":"u","body":{"$bytes":"AAEC/w=="},"list":[{"$bytes":""}]}})",
      kKey, m, error))
      << error;
  EXPECT_EQ(m.command, "http_create");
  EXPECT_EQ(m.args["url"], "u");
  ASSERT_TRUE(m.args["body"].is_binary());
  EXPECT_EQ(m.args["body"].get_binary(), (std::vector<std::uint8_t>{0, 1, 2, 255}));
  EXPECT_TRUE(m.args["list"][0].is_binary());

  // Decodes into the same m again: a message without args must leave an empty object there, not
  // the arguments of the message before.
  ASSERT_TRUE(decode_bridge_message(kKey + R"({"command":"update_check"})", kKey, m, error)) << error;
  EXPECT_EQ(m.args, json::object());
}

TEST(BridgeMessage, RefusesWhatOurScriptNeverSends) {
  struct Case {
    const char* what;
    std::string text;
    const char* error;
  };
  // The error column is a fragment searched for in the message, so the rest of the wording may
  // change. The first rows carry well-formed JSON, which leaves the key as the sole reason to
  // refuse them. The row with 100000 levels must come back as an ordinary error too, not exhaust
  // the stack.
  const Case cases[] = {
      {"no key", R"({"command":"process_exit","args":{}})", "does not come from this program's bridge"},
      {"wrong key", std::string(kKey.size(), 'A') + R"({"command":"process_exit"})", "does not come from"},
      {"key cut short", kKey.substr(0, 10), "does not come from"},
      {"not JSON", kKey + "{command:", "malformed"},
      {"not an object", kKey + "[1,2]", "malformed"},
      {"command not text", kKey + R"({"command":7})", "malformed"},
      {"arguments not an object", kKey + R"({"command":"x","args":[1]})", "arguments must be an object"},
      {"bad Base64", kKey + R"({"command":"x","args":{"b":{"$bytes":"AB$="}}})", "not valid Base64"},
      {"too deep", kKey + R"({"command":"x","args":{"a":)" + nested(40) + "}}", "nest too deeply"},
      {"far too deep", kKey + R"({"command":"x","args":{"a":)" + nested(100000) + "}}", "nest too deeply"},
  };
  for (const auto& c : cases) {
    BridgeMessage m;
    std::string error;
    EXPECT_FALSE(decode_bridge_message(c.text, kKey, m, error)) << c.what;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
  }
  // An empty key admits nothing, not even an empty prefix.
  BridgeMessage m;
  std::string error;
  EXPECT_FALSE(decode_bridge_message(R"({"command":"x"})", "", m, error));
}

TEST(BridgeMessage, RefusesAnOversizedTextBeforeParsing) {
  std::string text = kKey + R"({"command":"x","args":{"s":")";
  // The string value alone is as long as the bound, so the key and the JSON around it push the
  // text over.
  text.append(kMaxBridgeMessage, 'a');
  text += R"("}})";
  BridgeMessage m;
  std::string error;
  EXPECT_FALSE(decode_bridge_message(text, kKey, m, error));
  EXPECT_NE(error.find("larger than"), std::string::npos) << error;
  // Nesting up to the bound is fine.
  EXPECT_TRUE(decode_bridge_message(kKey + R"({"command":"x","args":{"a":)" + nested(30) + "}}", kKey, m, error))
      << error;
}

TEST(BridgeMessage, WideEmptyArraysCostOnlyTheirText) {
  // new Array(1e7) reaches the host as ten million nulls in text: bounded by the text's size,
  // decoded off the window's thread.
  std::string text = kKey + R"({"command":"x","args":{"a":[)";
  // The first element goes without a comma. The list comes to 4 + 99,999 * 5 = 499,999 characters,
  // which must therefore fit within the message bound.
  for (int i = 0; i < 100000; ++i) text += i ? ",null" : "null";
  text += "]}}";
  BridgeMessage m;
  std::string error;
  ASSERT_TRUE(decode_bridge_message(text, kKey, m, error)) << error;
  EXPECT_EQ(m.args["a"].size(), 100000u);
}

TEST(Base64, RoundTripsAndRefusesInvalidText) {
  // Lengths 0 to 6 go through each padding twice over: one byte left over gives "==", two give
  // "=", none gives no padding. The last text states its length, because it starts with a NUL that
  // would otherwise end it.
  for (const std::string& plain :
       std::vector<std::string>{"", "f", "fo", "foo", "foob", "fooba", "foobar", std::string("\0\xff\x10", 3)}) {
    const auto* d = reinterpret_cast<const std::uint8_t*>(plain.data());
    const std::string b64 = encode_base64(d, plain.size());
    auto back = decode_base64(b64);
    ASSERT_TRUE(back) << b64;
    EXPECT_EQ(std::string(back->begin(), back->end()), plain);
  }
  EXPECT_EQ(encode_base64(reinterpret_cast<const std::uint8_t*>("foobar"), 6), "Zm9vYmFy");
  // These are refused for missing or excess padding, white space, text after the padding, padding
  // in the middle and characters outside the standard alphabet, such as the "-" of the URL
  // variant.
  for (const char* bad : {"Zg", "Zg=", "Z===", "Zm9v YmFy", "Zm9v\nYmFy", "Zg==Zg==", "Zm=v", "Zm9-", "****"})
    EXPECT_FALSE(decode_base64(bad)) << bad;
}
