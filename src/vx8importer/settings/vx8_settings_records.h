/*
 * Pairs plain structs with the JSON keys that fill them. Each struct has a BackupFields overload
 * that ties key names to member pointers, and overload resolution picks it by the type inside
 * std::type_identity, not by a value. Nested objects are members held by value, so inner structs
 * stand before the outer ones that contain them. A new key needs both a member and a Field entry
 * in the table. The structs check nothing themselves: ranges and the fit between fields are left
 * to the code that uses the records.
 */
#pragma once

// The source console's account-wide settings as its backup holds them, one
// JSON object per line: in "settings.json" the "Settings" record (the mobile
// registration code) and the "ServerSettings" record (server address, HTTPS
// and mail settings, read as two records of the same line); in
// "certificate.json" the certificates, each with its own `id`.
//
// Keys match exactly or regardless of letter case; a value of the wrong JSON
// type fails the whole line. Whole numbers are 64-bit.

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "common/backuprecord/reader.h"
#include "common/fieldtable/field_table.h"

namespace vx8importer {

struct VX8RegcodeDataRetention {
  std::int64_t Value = 0;
  bool Enabled = false;
  std::int64_t MaxDataRetention = 0;
};

// The unnamed argument carries just a type. Because that type is a template argument of the tag,
// argument-dependent lookup also searches namespace vx8importer, so an unqualified call from
// another namespace can find this overload; moving it out of the struct's namespace would break
// that.
constexpr auto BackupFields(std::type_identity<VX8RegcodeDataRetention>) {
  using fieldtable::Field, fieldtable::kInt;
  using R = VX8RegcodeDataRetention;
  // The key strings are the file format and the member names are not: a member can be renamed
  // together with its pointer here, while a changed string stops matching the backup.
  return fieldtable::Table("VX8RegcodeDataRetention",
                           Field("value", &R::Value, kInt),
                           Field("enabled", &R::Enabled),
                           Field("maxDataRetention", &R::MaxDataRetention, kInt));
}

struct VX8RegcodeSettings {
  std::string Class;
  std::string ID;
  std::string AccountID;
  std::string Type;
  std::int64_t LastUpdated = 0;
  std::string RegCode;
  // A nested object in the line, described by its own table above. Its Enabled belongs to the
  // retention settings alone.
  VX8RegcodeDataRetention DataRetention;
  bool PinValidation = false;
  std::int64_t SessionTimeout = 0;
};

// Entries marked kInt64 here and kInt in the retention table both point at std::int64_t members;
// the marker does not change the width of the member.
constexpr auto BackupFields(std::type_identity<VX8RegcodeSettings>) {
  using fieldtable::Field, fieldtable::kInt64;
  using R = VX8RegcodeSettings;
  // The marker search tests "@class" as raw text before the line is decoded. The loaders do not
  // compare the decoded Class again.
  return fieldtable::Table("VX8RegcodeSettings",
                           Field("@class", &R::Class),
                           Field("id", &R::ID),
                           Field("accountId", &R::AccountID),
                           Field("type", &R::Type),
                           Field("lastUpdated", &R::LastUpdated, kInt64),
                           Field("regCode", &R::RegCode),
                           Field("dataRetention", &R::DataRetention),
                           Field("pinValidation", &R::PinValidation),
                           Field("sessionTimeout", &R::SessionTimeout, kInt64));
}

struct VX8SMTPServer {
  std::string SenderEmail;
  std::string SenderName;
  std::string Username;
  std::string Password;
  std::string Server;
  // Signed and not range-checked here: 0, -1 and 70000 all fit the member, so code that opens a
  // connection must check for 1 to 65535 itself.
  std::int64_t Port = 0;
  std::string ConnectionType;
  std::string AuthMode;
};

constexpr auto BackupFields(std::type_identity<VX8SMTPServer>) {
  using fieldtable::Field, fieldtable::kInt;
  using R = VX8SMTPServer;
  return fieldtable::Table("VX8SMTPServer",
                           Field("senderEmail", &R::SenderEmail),
                           Field("senderName", &R::SenderName),
                           Field("username", &R::Username),
                           Field("password", &R::Password),
                           Field("server", &R::Server),
                           Field("port", &R::Port, kInt),
                           Field("connectionType", &R::ConnectionType),
                           Field("authMode", &R::AuthMode));
}

// A struct of its own because the keys sit one object deeper: the secret is found under smtp,
// microsoft365, mode, clientSecret.
struct VX8SMTPMicrosoft365Mode {
  std::string Type;
  std::string ClientSecret;
};

constexpr auto BackupFields(std::type_identity<VX8SMTPMicrosoft365Mode>) {
  using fieldtable::Field;
  return fieldtable::Table("VX8SMTPMicrosoft365Mode",
                           Field("type", &VX8SMTPMicrosoft365Mode::Type),
                           Field("clientSecret", &VX8SMTPMicrosoft365Mode::ClientSecret));
}

struct VX8SMTPMicrosoft365 {
  std::string DirectoryID;
  std::string UserID;
  std::string ApplicationID;
  VX8SMTPMicrosoft365Mode Mode;
};

constexpr auto BackupFields(std::type_identity<VX8SMTPMicrosoft365>) {
  using fieldtable::Field;
  using R = VX8SMTPMicrosoft365;
  return fieldtable::Table("VX8SMTPMicrosoft365",
                           Field("directoryId", &R::DirectoryID),
                           Field("userId", &R::UserID),
                           Field("applicationId", &R::ApplicationID),
                           Field("mode", &R::Mode));
}

// The protocol that selects the plain mail server.
inline constexpr std::string_view kProtocolSMTPServer = "smtpServer";

// Both variants are present whatever Protocol says. Compare Protocol with kProtocolSMTPServer
// before using SMTPServer, since nothing here clears or rejects the variant that was not selected.
struct VX8SMTP {
  bool Enabled = false;
  std::string Protocol;
  VX8SMTPServer SMTPServer;
  VX8SMTPMicrosoft365 Microsoft365;
};

constexpr auto BackupFields(std::type_identity<VX8SMTP>) {
  using fieldtable::Field;
  return fieldtable::Table("VX8SMTP",
                           Field("enabled", &VX8SMTP::Enabled),
                           Field("protocol", &VX8SMTP::Protocol),
                           Field("smtpServer", &VX8SMTP::SMTPServer),
                           Field("microsoft365", &VX8SMTP::Microsoft365));
}

// The mail settings reading of the "ServerSettings" line.
struct VX8SMTPSettings {
  std::string Class;
  std::string ID;
  std::string Type;
  std::int64_t LastUpdated = 0;
  VX8SMTP SMTP;
};

// Lists "smtp" but not "accountId", "https", "proxy", "verifyTrustCerts" or "serverUrl"; those are
// in the table of VX8ServerSettings, which reads the same line. A change to a key that both tables
// share must be made in both.
constexpr auto BackupFields(std::type_identity<VX8SMTPSettings>) {
  using fieldtable::Field, fieldtable::kInt64;
  using R = VX8SMTPSettings;
  return fieldtable::Table("VX8SMTPSettings",
                           Field("@class", &R::Class),
                           Field("id", &R::ID),
                           Field("type", &R::Type),
                           Field("lastUpdated", &R::LastUpdated, kInt64),
                           Field("smtp", &R::SMTP));
}

// CertId is the link into "certificate.json": passed as `id` to LoadVX8Certificates, it must equal
// a certificate's ID in every character, letter case included.
struct HTTPSConfig {
  bool Enabled = false;
  std::string CertId;  // the `id` of the certificate in use
};

constexpr auto BackupFields(std::type_identity<HTTPSConfig>) {
  using fieldtable::Field;
  return fieldtable::Table("HTTPSConfig", Field("enabled", &HTTPSConfig::Enabled),
                           Field("certId", &HTTPSConfig::CertId));
}

// Used twice in ProxyConfig, once for each of its two servers, so an added field appears under
// both "httpServer" and "httpsServer".
struct ProxyServer {
  std::string Address;
  std::int64_t Port = 0;
};

constexpr auto BackupFields(std::type_identity<ProxyServer>) {
  using fieldtable::Field, fieldtable::kInt;
  return fieldtable::Table("ProxyServer", Field("address", &ProxyServer::Address),
                           Field("port", &ProxyServer::Port, kInt));
}

// Read with the server settings, never carried to the target.
struct ProxyConfig {
  // The flags are stored as read and do not act on each other or on the servers: SameSettings, for
  // example, does not copy HttpServer into HttpsServer.
  bool Enabled = false;
  bool SystemProxy = false;
  bool SameSettings = false;
  bool BypassProxyEnabled = false;
  ProxyServer HttpServer;
  ProxyServer HttpsServer;
};

constexpr auto BackupFields(std::type_identity<ProxyConfig>) {
  using fieldtable::Field;
  using R = ProxyConfig;
  return fieldtable::Table("ProxyConfig",
                           Field("enabled", &R::Enabled),
                           Field("systemProxy", &R::SystemProxy),
                           Field("sameSettings", &R::SameSettings),
                           Field("bypassProxyEnabled", &R::BypassProxyEnabled),
                           Field("httpServer", &R::HttpServer),
                           Field("httpsServer", &R::HttpsServer));
}

// The server settings reading of the "ServerSettings" line.
struct VX8ServerSettings {
  std::string Class;
  std::string ID;
  std::string AccountID;
  std::string Type;
  std::int64_t LastUpdated = 0;
  HTTPSConfig HTTPS;
  // Although unused later, it is still decoded with the line, so a value of the wrong type inside
  // "proxy" makes loading the server settings fail.
  ProxyConfig Proxy;
  bool VerifyTrustCerts = false;
  std::string ServerURL;  // the console's public URL
};

// Shares "@class", "id", "type" and "lastUpdated" with the mail reading. The two loaders each open
// and search the file again, so the two records come from separate reads.
constexpr auto BackupFields(std::type_identity<VX8ServerSettings>) {
  using fieldtable::Field, fieldtable::kInt64;
  using R = VX8ServerSettings;
  return fieldtable::Table("VX8ServerSettings",
                           Field("@class", &R::Class),
                           Field("id", &R::ID),
                           Field("accountId", &R::AccountID),
                           Field("type", &R::Type),
                           Field("lastUpdated", &R::LastUpdated, kInt64),
                           Field("https", &R::HTTPS),
                           Field("proxy", &R::Proxy),
                           Field("verifyTrustCerts", &R::VerifyTrustCerts),
                           Field("serverUrl", &R::ServerURL));
}

// Found by ID alone. The loader does not look at ValidFrom or ValidTo, so a certificate outside
// its period is returned like any other, and the first of two with the same ID wins.
struct VX8Certificate {
  std::string ID;
  std::string Certification;
  std::string PrivateKey;
  std::int64_t ValidFrom = 0;
  std::int64_t ValidTo = 0;
  std::string CertInfo;
};

constexpr auto BackupFields(std::type_identity<VX8Certificate>) {
  using fieldtable::Field, fieldtable::kInt64;
  using R = VX8Certificate;
  // Two members do not follow their keys: "cert" fills Certification and "info" fills CertInfo.
  return fieldtable::Table("VX8Certificate",
                           Field("id", &R::ID),
                           Field("cert", &R::Certification),
                           Field("privateKey", &R::PrivateKey),
                           Field("validFrom", &R::ValidFrom, kInt64),
                           Field("validTo", &R::ValidTo, kInt64),
                           Field("info", &R::CertInfo));
}

}  // namespace vx8importer
