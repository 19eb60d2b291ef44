#include "vx8importer/settings/vx8_settings_loaders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commons/fsutil/line_scanner.h"
#include "settings_test_folder.h"

namespace {

using settingstest::TestFolder;
using namespace vx8importer;

const std::string kSettingsLine = R"({"@class":"Settings","id":"s1","regCode":"RC-1"})";
const std::string kServerLine =
    R"({"@class":"ServerSettings","id":"srv","serverUrl":"https://vx8.example.com","https":{"enabled":true,"certId":"c1"},"smtp":{"protocol":"smtpServer","smtpServer":{"port":25}}})";

// A "Settings" line of exactly `length` bytes, padded inside a string value.
std::string SettingsLineOfLength(std::size_t length) {
  const std::string head = R"({"@class":"Settings","id":"long","pad":")";
  const std::string tail = R"("})";
  return head + std::string(length - head.size() - tail.size(), 'x') + tail;
}

TEST(SettingsLoaders, TheFirstLineWithTheExactMarkerIsTheOneDecoded) {
  TestFolder folder;
  struct Case {
    std::string name;
    std::string content;
    std::string settings_id;  // "" when the "Settings" loader finds nothing
    std::string server_id;    // "" when the "ServerSettings" loader finds nothing
  };
  const Case cases[] = {
      {"both kinds, each found by its own marker", kServerLine + "\n" + kSettingsLine + "\n", "s1", "srv"},
      {"a blank after the colon matches neither marker",
       R"({"@class": "ServerSettings","id":"x"})" "\n" R"({"@class" :"Settings","id":"y"})", "", ""},
      {"the marker's letter case must match", R"({"@class":"settings","id":"x"})", "", ""},
      {"the first of two lines wins; the second is never decoded",
       kSettingsLine + "\n" + R"({"@class":"Settings", broken)" + "\n", "s1", ""},
      {"the marker is found as plain text, wherever it is",
       R"({"id":"inner","note":"{\"@class\":\"Settings\"}","x":{"@class":"Settings"}})", "inner", ""},
      {"CRLF line ends", kSettingsLine + "\r\n" + kServerLine + "\r\n", "s1", "srv"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder.Write("settings.json", c.content);
    auto settings = LoadVX8RegcodeSettings(path);
    if (c.settings_id.empty()) {
      ASSERT_FALSE(settings.has_value());
      EXPECT_TRUE(errors::IsNotFound(settings.error())) << settings.error().message();
    } else {
      ASSERT_TRUE(settings.has_value()) << settings.error().message();
      EXPECT_EQ(settings->ID, c.settings_id);
    }
    auto server = LoadVX8ServerSettings(path);
    if (c.server_id.empty()) {
      ASSERT_FALSE(server.has_value());
      EXPECT_TRUE(errors::IsNotFound(server.error())) << server.error().message();
    } else {
      ASSERT_TRUE(server.has_value()) << server.error().message();
      EXPECT_EQ(server->ID, c.server_id);
    }
  }
}

TEST(SettingsLoaders, ReadTheRecordsFieldsFromTheLine) {
  TestFolder folder;
  const std::string path = folder.Write("settings.json", kSettingsLine + "\n" + kServerLine + "\n");
  auto regcode = LoadVX8RegcodeSettings(path);
  ASSERT_TRUE(regcode.has_value()) << regcode.error().message();
  EXPECT_EQ(regcode->RegCode, "RC-1");
  auto server = LoadVX8ServerSettings(path);
  ASSERT_TRUE(server.has_value()) << server.error().message();
  EXPECT_EQ(server->ServerURL, "https://vx8.example.com");
  EXPECT_TRUE(server->HTTPS.Enabled);
  EXPECT_EQ(server->HTTPS.CertId, "c1");
  auto smtp = LoadVX8SMTPSettings(path);
  ASSERT_TRUE(smtp.has_value()) << smtp.error().message();
  EXPECT_EQ(smtp->SMTP.Protocol, "smtpServer");
  EXPECT_EQ(smtp->SMTP.SMTPServer.Port, 25);
}

// Keys match regardless of letter case, but the exact key wins, whether the
// other spelling stands before it on the line or after it; the other one is
// skipped unread, so its wrong kind fails nothing.
TEST(SettingsLoaders, AnExactKeyWinsOverAnotherSpellingBeforeOrAfterIt) {
  TestFolder folder;
  const struct {
    const char* name;
    std::string settings;
    std::string certificates;
  } cases[] = {
      {"before",
       R"({"@class":"Settings","REGCODE":"other","regCode":"RC-1"})" "\n"
       R"({"@class":"ServerSettings","ServerURL":"http://other","serverUrl":"https://vx8",)"
       R"("smtp":{"SMTPSERVER":{"port":"text"},"smtpServer":{"port":25}}})" "\n",
       R"({"ID":"other","id":"C9","cert":"CERT-9"})" "\n"},
      {"after",
       R"({"@class":"Settings","regCode":"RC-1","regcode":"other"})" "\n"
       R"({"@class":"ServerSettings","serverUrl":"https://vx8","serverurl":"http://other",)"
       R"("smtp":{"smtpServer":{"port":25},"SmtpServer":{"port":1}}})" "\n",
       R"({"id":"C9","Id":"other","cert":"CERT-9"})" "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string settings = folder.Write("settings.json", c.settings);
    auto regcode = LoadVX8RegcodeSettings(settings);
    ASSERT_TRUE(regcode.has_value()) << regcode.error().message();
    EXPECT_EQ(regcode->RegCode, "RC-1");
    auto server = LoadVX8ServerSettings(settings);
    ASSERT_TRUE(server.has_value()) << server.error().message();
    EXPECT_EQ(server->ServerURL, "https://vx8");
    auto smtp = LoadVX8SMTPSettings(settings);
    ASSERT_TRUE(smtp.has_value()) << smtp.error().message();
    EXPECT_EQ(smtp->SMTP.SMTPServer.Port, 25);
    auto certificate = LoadVX8Certificates(folder.Write("certificate.json", c.certificates), "C9");
    ASSERT_TRUE(certificate.has_value()) << certificate.error().message();
    EXPECT_EQ(certificate->Certification, "CERT-9");
  }
}

TEST(SettingsLoaders, ASMTPKeyHoldingTextFailsOnlyTheMailSettingsReading) {
  TestFolder folder;
  const std::string path =
      folder.Write("settings.json", R"({"@class":"ServerSettings","serverUrl":"http://a","smtp":"none"})");
  auto smtp = LoadVX8SMTPSettings(path);
  ASSERT_FALSE(smtp.has_value());
  EXPECT_FALSE(errors::IsNotFound(smtp.error()));
  EXPECT_NE(smtp.error().message().find("VX8SMTPSettings.smtp"), std::string::npos) << smtp.error().message();
  auto server = LoadVX8ServerSettings(path);
  ASSERT_TRUE(server.has_value()) << server.error().message();
  EXPECT_EQ(server->ServerURL, "http://a");
}

TEST(SettingsLoaders, ALineMustFitIn64KiBWithItsLineBreak) {
  TestFolder folder;
  struct Case {
    std::string name;
    std::string content;
    bool fits;
  };
  const Case cases[] = {
      {"65,535 bytes and the line feed", SettingsLineOfLength(65535) + "\n", true},
      {"65,535 bytes, last line without a line feed", SettingsLineOfLength(65535), true},
      {"65,536 bytes and the line feed", SettingsLineOfLength(65536) + "\n", false},
      {"65,536 bytes, last line without a line feed", SettingsLineOfLength(65536), false},
      {"a long line before the wanted one", std::string(70000, 'x') + "\n" + kSettingsLine + "\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder.Write("settings.json", c.content);
    auto settings = LoadVX8RegcodeSettings(path);
    if (c.fits) {
      ASSERT_TRUE(settings.has_value()) << settings.error().message();
      EXPECT_EQ(settings->ID, "long");
    } else {
      ASSERT_FALSE(settings.has_value());
      EXPECT_TRUE(errors::Is(settings.error(), fsutil::ErrLineTooLong)) << settings.error().message();
      EXPECT_FALSE(errors::IsNotFound(settings.error()));
    }
  }
}

TEST(SettingsLoaders, AMissingFileIsOfTheNotFoundKindAndOtherOpenFailuresAreNot) {
  TestFolder folder;
  auto missing = LoadVX8ServerSettings(folder.path() + "/settings.json");
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(errors::IsNotFound(missing.error()));
  EXPECT_EQ(missing.error().message(), "open " + folder.path() + "/settings.json: No such file or directory");

  auto certificates = LoadVX8Certificates(folder.path() + "/certificate.json", "c1");
  ASSERT_FALSE(certificates.has_value());
  EXPECT_TRUE(errors::IsNotFound(certificates.error()));

  // A folder opens but cannot be read.
  auto folder_read = LoadVX8RegcodeSettings(folder.path());
  ASSERT_FALSE(folder_read.has_value());
  EXPECT_FALSE(errors::IsNotFound(folder_read.error())) << folder_read.error().message();
}

TEST(SettingsLoaders, CertificatesAreMatchedByExactIdAndEveryLineUpToTheMatchMustDecode) {
  TestFolder folder;
  const std::string c1 = R"({"id":"c1","cert":"CERT-1","privateKey":"KEY-1","validFrom":1,"validTo":2,"info":"i1"})";
  const std::string c2 =
      R"({"id":"C2","cert":"CERT-2","privateKey":"KEY-2","validFrom":1700000000000,"validTo":9000000000000,"info":"i2"})";
  struct Case {
    std::string name;
    std::string content;
    std::string id;
    enum { kFound, kNotFound, kDecodeError } outcome;
  };
  const Case cases[] = {
      {"ends with a line break", c1 + "\n" + c2 + "\n", "C2", Case::kFound},
      {"a broken line after the match is never read", c2 + "\n{broken\n", "C2", Case::kFound},
      {"the id's letter case must match", c1 + "\n" + c2 + "\n", "c2", Case::kNotFound},
      {"a blank line before the match", c1 + "\n\n" + c2 + "\n", "C2", Case::kDecodeError},
      {"an id of the wrong type before the match", c1 + "\n" + R"({"id":7})" + "\n" + c2, "C2", Case::kDecodeError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder.Write("certificate.json", c.content);
    auto certificate = LoadVX8Certificates(path, c.id);
    switch (c.outcome) {
      case Case::kFound:
        ASSERT_TRUE(certificate.has_value()) << certificate.error().message();
        EXPECT_EQ(certificate->Certification, "CERT-2");
        EXPECT_EQ(certificate->PrivateKey, "KEY-2");
        EXPECT_EQ(certificate->ValidFrom, 1700000000000);
        EXPECT_EQ(certificate->ValidTo, 9000000000000);
        EXPECT_EQ(certificate->CertInfo, "i2");
        break;
      case Case::kNotFound:
        ASSERT_FALSE(certificate.has_value());
        EXPECT_TRUE(errors::IsNotFound(certificate.error())) << certificate.error().message();
        break;
      case Case::kDecodeError:
        ASSERT_FALSE(certificate.has_value());
        EXPECT_FALSE(errors::IsNotFound(certificate.error())) << certificate.error().message();
        EXPECT_TRUE(certificate.error().message().starts_with("line 2: ")) << certificate.error().message();
        break;
    }
  }
}

// The rule of an inventory line: a byte that is not UTF-8 stands for U+FFFD,
// and a number beyond a double's range refuses the line whatever its key.
TEST(SettingsLoaders, BadBytesAndHugeNumbersAreReadAsInAnInventoryLine) {
  TestFolder folder;
  const std::string replacement = "\xEF\xBF\xBD";

  auto regcode = LoadVX8RegcodeSettings(folder.Write("settings.json", "{\"@class\":\"Settings\",\"regCode\":\"RC-\xFF-1\"}"));
  ASSERT_TRUE(regcode.has_value()) << regcode.error().message();
  EXPECT_EQ(regcode->RegCode, "RC-" + replacement + "-1");

  auto certificate = LoadVX8Certificates(folder.Write("certificate.json", "{\"id\":\"c1\",\"info\":\"\xC3(\"}\n"), "c1");
  ASSERT_TRUE(certificate.has_value()) << certificate.error().message();
  EXPECT_EQ(certificate->CertInfo, replacement + "(");

  auto huge = LoadVX8RegcodeSettings(folder.Write("settings.json", R"({"@class":"Settings","ignored":1e999})"));
  ASSERT_FALSE(huge.has_value());
  EXPECT_EQ(huge.error().message(), "invalid JSON: number out of range");

  auto huge_certificate = LoadVX8Certificates(folder.Write("certificate.json", R"({"id":"c1","validTo":-1e400})"), "c1");
  ASSERT_FALSE(huge_certificate.has_value());
  EXPECT_EQ(huge_certificate.error().message(), "line 1: invalid JSON: number out of range");
}

}  // namespace
