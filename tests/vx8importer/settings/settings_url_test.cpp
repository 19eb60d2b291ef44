#include "vx8importer/settings/settings_url.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using vx8importer::DeviceApiAddress;
using vx8importer::ParseURL;

TEST(SettingsURL, HostAndPortOfURLsThatParse) {
  struct Case {
    std::string url;
    std::string host;
    std::string port;
  };
  const Case cases[] = {
      {"", "", ""},
      {"https://console.example.com", "console.example.com", ""},
      {"https://console.example.com:8443/api?x=1#top", "console.example.com:8443", "8443"},
      {"http://10.0.0.5:8008", "10.0.0.5:8008", "8008"},
      {"http://user:pw@host:81/", "host:81", "81"},
      {"http://[fe80::1]:9000/", "[fe80::1]:9000", "9000"},
      {"http://[fe80::1]", "[fe80::1]", ""},  // the colons of an IPv6 host name no port
      {"http://[fe80::1%25en0]:8080", "[fe80::1%en0]:8080", "8080"},
      {"http://host:", "host:", ""},  // a bare colon names none
      {"http://host:80:81", "host:80:81", "81"},  // the last colon counts
      {"//host:5/x", "host:5", "5"},
      {"http://ex%C3%A4mple.com:1", "ex\xC3\xA4mple.com:1", "1"},
      {"localhost:8080", "", ""},       // scheme "localhost" and an opaque part: no host
      {"http://a/p?q=%zz", "a", ""},    // the query is not checked
      {"http://a/#\x01", "a", ""},      // nor control characters after "#"
      {"/relative/path", "", ""},
  };
  for (const Case& c : cases) {
    auto parsed = ParseURL(c.url);
    ASSERT_TRUE(parsed.has_value()) << c.url << ": " << parsed.error().message();
    EXPECT_EQ(parsed->Host, c.host) << c.url;
    EXPECT_EQ(parsed->Port(), c.port) << c.url;
  }
}

TEST(SettingsURL, URLsThatDoNotParseSayWhy) {
  struct Case {
    std::string url;
    std::string error;
  };
  const Case cases[] = {
      {"://host", R"(parse "://host": missing protocol scheme)"},
      {"10.0.0.5:8008", R"(parse "10.0.0.5:8008": first path segment in URL cannot contain colon)"},
      {"http://host\x7f/", R"(parse "http://host\x7f/": net/url: invalid control character in URL)"},
      {"http://ho\nst", R"(parse "http://ho\nst": net/url: invalid control character in URL)"},
      {"http://a b.com", R"(parse "http://a b.com": invalid character " " in host name)"},
      {"http://a{b}.com", R"(parse "http://a{b}.com": invalid character "{" in host name)"},
      {"http://host:80a", R"(parse "http://host:80a": invalid port ":80a" after host)"},
      {"http://[::1", R"(parse "http://[::1": missing ']' in host)"},
      {"http://[::1]x", R"(parse "http://[::1]x": invalid port "x" after host)"},
      {"http://%41.com", R"(parse "http://%41.com": invalid URL escape "%41")"},
      {"http://host/%zz", R"(parse "http://host/%zz": invalid URL escape "%zz")"},
      {"http://host/a%4", R"(parse "http://host/a%4": invalid URL escape "%4")"},
      {"http://a/#%zz", R"(parse "http://a/#%zz": invalid URL escape "%zz")"},
      {"http://a/x%zz#f", R"(parse "http://a/x%zz": invalid URL escape "%zz")"},  // shown without the fragment
  };
  for (const Case& c : cases) {
    auto parsed = ParseURL(c.url);
    ASSERT_FALSE(parsed.has_value()) << c.url << " parsed, host " << parsed->Host;
    EXPECT_EQ(parsed.error().message(), c.error) << c.url;
  }
}

TEST(SettingsURL, APasswordNeverAppearsInTheError) {
  const char* cases[] = {
      "http://us er:s3cret-pw@host/",
      "http://user:s3cret-pw%zz@host/",
      "http://user:s3cret-pw@host:x/",
  };
  for (const char* url : cases) {
    auto parsed = ParseURL(url);
    ASSERT_FALSE(parsed.has_value()) << url;
    EXPECT_EQ(parsed.error().message().find("s3cret"), std::string::npos) << parsed.error().message();
    EXPECT_NE(parsed.error().message().find(":xxxxx@host"), std::string::npos) << parsed.error().message();
  }
}

TEST(SettingsURL, DeviceApiAddressIsTheSchemeAndHost) {
  struct Case {
    std::string server_url;
    std::string address;
  };
  const Case cases[] = {
      {"https://vx8.example.com", "https://vx8.example.com"},
      {"https://vx8.example.com/", "https://vx8.example.com"},
      {"https://vx8.example.com:8443", "https://vx8.example.com"},
      {"https://host/console", "https://host"},
      {"https://host:8443/console/?x=1#top", "https://host"},
      {"http://host?x=1", "http://host"},
      {"http://host#top", "http://host"},
      {"https://user:pw@host:8443/", "https://host"},
      {"http://[fe80::1]:9000/x", "http://[fe80::1]"},
      {"http://[fe80::1]", "http://[fe80::1]"},
      // ParseURL closes the bracket at the host's last "]".
      {"http://[fe80::1][::1]:9000/x", "http://[fe80::1][::1]"},
      {"http://10.0.0.5:8008", "http://10.0.0.5"},
      // Without a scheme: as written, less the trailing "/".
      {"vx8.example.com", "vx8.example.com"},
      {"vx8.example.com/", "vx8.example.com"},
      {"vx8.example.com:8443/", "vx8.example.com:8443"},
      {"10.0.0.5", "10.0.0.5"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DeviceApiAddress(c.server_url), c.address) << c.server_url;
  }
}

}  // namespace
