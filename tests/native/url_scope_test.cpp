/*
 * Checks which URLs a UrlScope lets through, first with the patterns for_api derives from an API
 * address, then with one hand-written pattern. The last table calls glob_match directly, so a
 * wildcard mistake shows up apart from the scope logic.
 */
#include <gtest/gtest.h>

#include "services/url_scope.hpp"

using namespace zenlora;

TEST(UrlScope, AdmitsEveryHttpAndHttpsAddressOnly) {
  const auto scope = UrlScope::for_api("http://127.0.0.1:8787/api/v1");
  EXPECT_EQ(scope.patterns().front(), "http://127.0.0.1:8787/**");
  struct Case {
    const char* url;
    bool allowed;
  } cases[] = {
      {"http://127.0.0.1:8787/api/v1/auth/login", true},
      {"https://api.school.example/api/v1/students?page=1", true},
      {"http://localhost:3000/", true},
      {"HTTPS://EXAMPLE.COM/x", true},
      {"https://[::1]:8443/a", true},
      {"file:///etc/passwd", false},
      {"ftp://example.com/file", false},
      {"data:text/plain,hello", false},
      {"javascript:alert(1)", false},
      {"zenlora://app/index.html", false},
      {"https://", false},
      {"http:///no-host", false},
      {"/api/v1/relative", false},
      {"", false},
      {"not a url", false},
  };
  // EXPECT continues after a mismatch, and the streamed URL identifies the failing row.
  for (const auto& c : cases) EXPECT_EQ(scope.allows(c.url), c.allowed) << c.url;
}

TEST(UrlScope, PatternsLimitToTheirOriginAndSegments) {
  const UrlScope api_only({"https://api.school.example/**"});
  EXPECT_TRUE(api_only.allows("https://api.school.example/api/v1/x"));
  // The slash before ** must directly follow "example"; here a dot does, so the longer host fails.
  EXPECT_FALSE(api_only.allows("https://api.school.example.evil.test/api"));
  EXPECT_FALSE(api_only.allows("http://api.school.example/api"));

  struct Case {
    const char* pattern;
    const char* text;
    bool match;
  } cases[] = {
      {"https://a.test/*", "https://a.test/x", true},
      {"https://a.test/*", "https://a.test/x/y", false},  // one star stays in its segment
      {"https://a.test/**", "https://a.test/x/y", true},
      {"https://a.test/*/z", "https://a.test/y/z", true},
      {"https://**", "https://anything/at/all?q=1", true},
      {"https://a.test/api", "https://a.test/api/more", false},
  };
  for (const auto& c : cases) EXPECT_EQ(glob_match(c.pattern, c.text), c.match) << c.pattern << " " << c.text;
}
