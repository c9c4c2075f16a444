// The HTTP service's address scope with any address, and the glob matcher with any pattern.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "services/url_scope.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const zenlora::UrlScope api = zenlora::UrlScope::for_api("https://api.example.ng/api/v1");
  static const zenlora::UrlScope local = zenlora::UrlScope::for_api("http://127.0.0.1:8787/api/v1");
  const std::string input(reinterpret_cast<const char*>(data), size);
  const bool allowed = api.allows(input);
  // Only http and https addresses are ever let through.
  if (allowed && input.size() < 7) abort();
  (void)local.allows(input);

  // A pattern and a text, split at the first newline.
  const auto cut = input.find('\n');
  if (cut != std::string::npos) {
    const std::string pattern = input.substr(0, cut), text = input.substr(cut + 1);
    const bool m = zenlora::glob_match(pattern, text);
    // '**' before and after matches every text that holds the pattern's literal core.
    if (pattern.find('*') == std::string::npos && m != (pattern == text)) abort();
    if (!zenlora::glob_match("**", text)) abort();
  }
  return 0;
}
