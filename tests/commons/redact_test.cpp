// URLs as messages show them: the password of the user information masked.

#include "commons/urlutil/redact.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(RedactedTest, MasksThePasswordAndNothingElseWorthShowing) {
  struct Case {
    std::string url;
    std::string shown;
  };
  const Case cases[] = {
      {"https://user:pw@host:9000/vantor/files", "https://user:xxxxx@host:9000/vantor/files"},
      {"http://user:pw@host", "http://user:xxxxx@host"},
      {"http://user:p:w@host/", "http://user:xxxxx@host/"},
      {"http://user:p@w@host/", "http://user:xxxxx@host/"},
      // A password holding an unescaped "/" or "?" would otherwise end the authority early.
      {"http://user:p/w@host/x", "http://user:xxxxx@host/x"},
      {"http://user:pw@host/x?q=a@b", "http://user:xxxxx@host/x?q=a@b"},
      {"user:pw@host/vantor/files", "user:xxxxx@host/vantor/files"},
      {"//user:pw@host", "//user:xxxxx@host"},
      // Nothing to mask: no user information, a user name alone, "@" only in the query.
      {"https://host:9000/files", "https://host:9000/files"},
      {"https://token@host/files", "https://token@host/files"},
      {"https://host/files?by=a@b", "https://host/files?by=a@b"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(urlutil::Redacted(c.url), c.shown) << c.url;
  }
}

}  // namespace
