#pragma once
// The URL scope of the HTTP service: glob patterns over absolute addresses.
#include <string>
#include <vector>

namespace zenlora {

class UrlScope {
 public:
  explicit UrlScope(std::vector<std::string> patterns) : patterns_(std::move(patterns)) {}
  // The API server's origin followed by /**, then https://** and http://**.
  static UrlScope for_api(const std::string& api_base_url);

  // The address must parse as an absolute http(s) URL with a host and match one pattern.
  bool allows(const std::string& url) const;
  const std::vector<std::string>& patterns() const { return patterns_; }

 private:
  std::vector<std::string> patterns_;
};

// '*' matches within one path segment, '**' matches anything.
bool glob_match(const std::string& pattern, const std::string& text);

}  // namespace zenlora
