#include <gtest/gtest.h>

#include <string>

#include "vx8importer/settings/smtp_importer.h"

namespace {

using namespace vx8importer;

VX8SMTP Backup(std::string protocol, bool enabled, std::string connectionType, std::string authMode) {
  VX8SMTP smtp;
  smtp.Enabled = enabled;
  smtp.Protocol = std::move(protocol);
  smtp.SMTPServer = VX8SMTPServer{.SenderEmail = "noreply@example.com",
                                  .SenderName = "Console",
                                  .Username = "mailer",
                                  .Password = "pw",
                                  .Server = "smtp.example.com",
                                  .Port = 587,
                                  .ConnectionType = std::move(connectionType),
                                  .AuthMode = std::move(authMode)};
  smtp.Microsoft365 = VX8SMTPMicrosoft365{
      .DirectoryID = "dir", .UserID = "user@example.com", .ApplicationID = "app", .Mode = {"secret", "cs"}};
  return smtp;
}

TEST(SMTPValuesOlderTarget, EnabledOnlyForThePlainServerAndStoredValuesFillTheGaps) {
  struct Case {
    std::string name;
    VX8SMTP backup;
    VX10SMTPConfigDocument stored;
    bool enabled;
    std::string connectionType;
    std::string authMode;
  };
  const Case cases[] = {
      {"plain server, enabled", Backup("smtpServer", true, "SSL", "NONE"), {}, true, "SSL", "NONE"},
      {"plain server, disabled", Backup("smtpServer", false, "SSL", "NONE"), {}, false, "SSL", "NONE"},
      {"Microsoft 365 becomes a disabled plain server", Backup("microsoft365", true, "", ""), {}, false,
       "START_TLS", "LOGIN"},
      {"protocol compared exactly", Backup("SMTPSERVER", true, "", ""), {}, false, "START_TLS", "LOGIN"},
      {"stored values when the backup has none", Backup("smtpServer", true, "", ""),
       {.ConnectionType = "TLS", .AuthMode = "OAUTH"}, true, "TLS", "OAUTH"},
      {"the backup's values over stored ones", Backup("smtpServer", true, "SSL", "NONE"),
       {.ConnectionType = "TLS", .AuthMode = "OAUTH"}, true, "SSL", "NONE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const VX10SMTPConfigDocument config = BuildSMTPConfig(c.backup, c.stored);
    EXPECT_EQ(config.Enabled, c.enabled);
    EXPECT_EQ(config.ConnectionType, c.connectionType);
    EXPECT_EQ(config.AuthMode, c.authMode);
    // The server fields are copied whatever the protocol.
    EXPECT_EQ(config.Server, "smtp.example.com");
    EXPECT_EQ(config.Port, 587);
    EXPECT_EQ(config.Password, "pw");
    // The general configuration entry takes the backup's connection type as it is.
    EXPECT_EQ(BuildTblSMTPConfig(c.backup).ConnectionType, c.backup.SMTPServer.ConnectionType);
  }
}

TEST(SMTPValuesNewerTarget, DefaultsOnlyInTheOnpConfigurationAndBothKindsAlwaysPresent) {
  const VX8SMTP backup = Backup("smtpServer", false, "", "");
  const VX10SMTPConfigDocumentV2 config = BuildSMTPConfigV2(backup, /*with_defaults=*/true);
  const VX10SMTPConfigDocumentV2 entry = BuildSMTPConfigV2(backup, /*with_defaults=*/false);
  ASSERT_TRUE(config.SMTPServer && config.Microsoft365 && entry.SMTPServer && entry.Microsoft365);
  EXPECT_EQ(config.SMTPServer->AuthMode, "LOGIN");
  EXPECT_EQ(config.SMTPServer->ConnectionType, "START_TLS");
  EXPECT_EQ(entry.SMTPServer->AuthMode, "");
  EXPECT_EQ(entry.SMTPServer->ConnectionType, "");
  EXPECT_FALSE(config.Enabled);
  EXPECT_EQ(config.Protocol, "smtpServer");
  EXPECT_EQ(config.Microsoft365->TenantId, "dir");
  EXPECT_EQ(config.Microsoft365->ClientId, "app");
  EXPECT_EQ(config.Microsoft365->ClientSecret, "cs");
  EXPECT_EQ(config.Microsoft365->SenderEmail, "user@example.com");
  EXPECT_EQ(config.Microsoft365->AuthenticationMode, "CLIENT_SECRET");

  // Enabled is the backup's whatever the protocol.
  EXPECT_TRUE(BuildSMTPConfigV2(Backup("microsoft365", true, "", ""), true).Enabled);
}

}  // namespace
