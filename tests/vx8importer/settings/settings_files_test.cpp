// The backup's settings files read once for a whole run: what a step read
// is what every later step gets, whatever became of the files since.

#include "vx8importer/settings/settings_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "settings_test_folder.h"

namespace {

using settingstest::TestFolder;
using vx8importer::SettingsFiles;

const std::string kSettings =
    R"({"@class":"Settings","id":"s1","regCode":"RC-1"})"
    "\n"
    R"({"@class":"ServerSettings","id":"srv","serverUrl":"https://vx8.example.com","https":{"enabled":true,"certId":"c1"},"smtp":{"protocol":"smtpServer","smtpServer":{"server":"mail.example.com","port":25}}})"
    "\n";
const std::string kCertificates = R"({"id":"c1","cert":"CERT-1","privateKey":"KEY-1"})" "\n";

TEST(SettingsFilesTest, EachRecordIsReadOnceAndKeptForTheSteps) {
  TestFolder folder;
  folder.Write("settings.json", kSettings);
  folder.Write("certificate.json", kCertificates);
  SettingsFiles files(folder.path());
  ASSERT_TRUE(files.RegcodeSettings());
  ASSERT_TRUE(files.SMTPSettings());
  ASSERT_TRUE(files.ServerSettings());
  ASSERT_TRUE(files.Certificate("c1"));

  // Rewritten, then gone: the later readings are those of the first.
  folder.Write("settings.json", R"({"@class":"Settings","id":"s1","regCode":"RC-2"})" "\n");
  std::filesystem::remove(files.certificates_path());
  for (int reading = 0; reading < 2; ++reading) {
    SCOPED_TRACE(reading);
    auto regcode = files.RegcodeSettings();
    ASSERT_TRUE(regcode) << regcode.error().message();
    EXPECT_EQ(regcode->RegCode, "RC-1");
    auto smtp = files.SMTPSettings();
    ASSERT_TRUE(smtp) << smtp.error().message();
    EXPECT_EQ(smtp->SMTP.SMTPServer.Server, "mail.example.com");
    auto server = files.ServerSettings();
    ASSERT_TRUE(server) << server.error().message();
    EXPECT_EQ(server->ServerURL, "https://vx8.example.com");
    const auto& certificate = files.Certificate("c1");
    ASSERT_TRUE(certificate) << certificate.error().message();
    EXPECT_EQ(certificate->PrivateKey, "KEY-1");
    folder.Write("settings.json", "");
  }
}

// A failure is kept as well: a check that failed is never followed by a
// write of what a later reading would find.
TEST(SettingsFilesTest, AFailedReadingStaysFailed) {
  TestFolder folder;
  SettingsFiles files(folder.path());
  ASSERT_FALSE(files.RegcodeSettings());
  ASSERT_FALSE(files.Certificate("c1"));

  folder.Write("settings.json", kSettings);
  folder.Write("certificate.json", kCertificates);

  EXPECT_FALSE(files.RegcodeSettings());
  EXPECT_FALSE(files.Certificate("c1"));
  // A record kind not read before is read now.
  EXPECT_TRUE(files.ServerSettings());
}

}  // namespace
