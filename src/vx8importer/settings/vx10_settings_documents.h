#pragma once

// The target's account-wide settings documents in database "qel": the
// account, the on-premises configuration ("onp_config", in the form of
// releases before 10.0.2508 and in the newer one), the mobile registration
// code and the values of the general configuration ("tbl_config_general").
//
// Whole numbers declared kInt are stored as 32-bit integers when they fit;
// certificate dates are always 64-bit. Sub-records held in std::optional are
// stored as null when absent. `private_Key` is spelled with a capital K: the
// console reads it that way.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "common/document/codec.h"
#include "common/document/date_time.h"
#include "common/document/object_id.h"
#include "common/fieldtable/field_table.h"

namespace vx8importer {

// Only `_id` of an account is read; the root account is the one whose `_id`
// equals its own `account_default`.
struct VX10AccountDocument {
  std::string ID;
};

constexpr auto DocumentFields(std::type_identity<VX10AccountDocument>) {
  return fieldtable::Table("VX10AccountDocument", fieldtable::Field("_id", &VX10AccountDocument::ID));
}

// Mail settings of releases before 10.0.2508.
struct VX10SMTPConfigDocument {
  bool Enabled = false;
  std::string SenderEmail;
  std::string SenderName;
  std::string Username;
  std::string Password;
  std::string Server;
  std::int64_t Port = 0;
  std::string ConnectionType;
  std::string AuthMode;
};

constexpr auto DocumentFields(std::type_identity<VX10SMTPConfigDocument>) {
  using fieldtable::Field, fieldtable::kInt;
  using D = VX10SMTPConfigDocument;
  return fieldtable::Table("VX10SMTPConfigDocument",
                           Field("enabled", &D::Enabled),
                           Field("senderEmail", &D::SenderEmail),
                           Field("senderName", &D::SenderName),
                           Field("username", &D::Username),
                           Field("password", &D::Password),
                           Field("server", &D::Server),
                           Field("port", &D::Port, kInt),
                           Field("connectionType", &D::ConnectionType),
                           Field("authMode", &D::AuthMode));
}

struct CustomDomain {
  std::string Certification;
  std::string PrivateKey;
  std::int64_t ExpiredDate = 0;
  std::int64_t IssuedDate = 0;
  std::string CertInfo;
  std::string Url;
  std::string Domain;
};

constexpr auto DocumentFields(std::type_identity<CustomDomain>) {
  using fieldtable::Field, fieldtable::kInt64;
  return fieldtable::Table("CustomDomain",
                           Field("certification", &CustomDomain::Certification),
                           Field("private_Key", &CustomDomain::PrivateKey),
                           Field("expired_date", &CustomDomain::ExpiredDate, kInt64),
                           Field("issued_date", &CustomDomain::IssuedDate, kInt64),
                           Field("cert_info", &CustomDomain::CertInfo),
                           Field("url", &CustomDomain::Url),
                           Field("domain", &CustomDomain::Domain));
}

// The values of `option`.
inline constexpr std::string_view kSSLOptionCustomDomain = "custom_domain";
inline constexpr std::string_view kSSLOptionCurrentIP = "current_ip";

struct SSLConfiguration {
  ::vx8importer::CustomDomain CustomDomain;
  std::string Option;
  std::string ServerIpUrl;
};

constexpr auto DocumentFields(std::type_identity<SSLConfiguration>) {
  using fieldtable::Field;
  return fieldtable::Table("SSLConfiguration",
                           Field("custom_domain", &SSLConfiguration::CustomDomain),
                           Field("option", &SSLConfiguration::Option),
                           Field("server_ip_url", &SSLConfiguration::ServerIpUrl));
}

struct DeviceApi {
  std::string ServerUrl;
  std::string InstanceUrl;
  std::int64_t Ssl = 0;  // 1 when devices reach the console over HTTPS
};

constexpr auto DocumentFields(std::type_identity<DeviceApi>) {
  using fieldtable::Field, fieldtable::kInt;
  return fieldtable::Table("DeviceApi",
                           Field("server_url", &DeviceApi::ServerUrl),
                           Field("instance_url", &DeviceApi::InstanceUrl),
                           Field("ssl", &DeviceApi::Ssl, kInt));
}

// The on-premises configuration of an account, as releases before 10.0.2508
// hold it; the secure-connection settings are always read in this form.
struct VX10OnpConfigDocument {
  document::ObjectId ID;
  std::string AccountID;
  VX10SMTPConfigDocument SMTPConfiguration;
  SSLConfiguration SSLConfig;
  ::vx8importer::DeviceApi DeviceApi;
};

constexpr auto DocumentFields(std::type_identity<VX10OnpConfigDocument>) {
  using fieldtable::Field;
  using D = VX10OnpConfigDocument;
  return fieldtable::Table("VX10OnpConfigDocument",
                           Field("_id", &D::ID),
                           Field("account_id", &D::AccountID),
                           Field("email_config", &D::SMTPConfiguration),
                           Field("ssl_configuration", &D::SSLConfig),
                           Field("device_api", &D::DeviceApi));
}

// The plain mail server of releases from 10.0.2508 on. Unlike the older form,
// `authMode` comes before `connectionType`.
struct VX10SMTPBasicConfigurationV2 {
  std::string SenderEmail;
  std::string SenderName;
  std::string Username;
  std::string Password;
  std::string Server;
  std::int64_t Port = 0;
  std::string AuthMode;
  std::string ConnectionType;
};

constexpr auto DocumentFields(std::type_identity<VX10SMTPBasicConfigurationV2>) {
  using fieldtable::Field, fieldtable::kInt;
  using D = VX10SMTPBasicConfigurationV2;
  return fieldtable::Table("VX10SMTPBasicConfigurationV2",
                           Field("senderEmail", &D::SenderEmail),
                           Field("senderName", &D::SenderName),
                           Field("username", &D::Username),
                           Field("password", &D::Password),
                           Field("server", &D::Server),
                           Field("port", &D::Port, kInt),
                           Field("authMode", &D::AuthMode),
                           Field("connectionType", &D::ConnectionType));
}

struct VX10MS365MailConfigurationV2 {
  std::string TenantId;
  std::string ClientId;
  std::string ClientSecret;
  std::string SenderEmail;
  std::string AuthenticationMode;
};

constexpr auto DocumentFields(std::type_identity<VX10MS365MailConfigurationV2>) {
  using fieldtable::Field;
  using D = VX10MS365MailConfigurationV2;
  return fieldtable::Table("VX10MS365MailConfigurationV2",
                           Field("tenantId", &D::TenantId),
                           Field("clientId", &D::ClientId),
                           Field("clientSecret", &D::ClientSecret),
                           Field("senderEmail", &D::SenderEmail),
                           Field("authenticationMode", &D::AuthenticationMode));
}

// Mail settings of releases from 10.0.2508 on: a plain server and Microsoft
// 365 side by side, `protocol` telling which one is in use.
struct VX10SMTPConfigDocumentV2 {
  bool Enabled = false;
  std::string Protocol;
  std::optional<VX10SMTPBasicConfigurationV2> SMTPServer;
  std::optional<VX10MS365MailConfigurationV2> Microsoft365;
};

constexpr auto DocumentFields(std::type_identity<VX10SMTPConfigDocumentV2>) {
  using fieldtable::Field;
  using D = VX10SMTPConfigDocumentV2;
  return fieldtable::Table("VX10SMTPConfigDocumentV2",
                           Field("enabled", &D::Enabled),
                           Field("protocol", &D::Protocol),
                           Field("smtpServer", &D::SMTPServer),
                           Field("microsoft365", &D::Microsoft365));
}

struct VX10OnpConfigDocumentV2 {
  document::ObjectId ID;
  std::string AccountID;
  VX10SMTPConfigDocumentV2 SMTPConfiguration;
  SSLConfiguration SSLConfig;
};

constexpr auto DocumentFields(std::type_identity<VX10OnpConfigDocumentV2>) {
  using fieldtable::Field;
  using D = VX10OnpConfigDocumentV2;
  return fieldtable::Table("VX10OnpConfigDocumentV2",
                           Field("_id", &D::ID),
                           Field("account_id", &D::AccountID),
                           Field("email_config", &D::SMTPConfiguration),
                           Field("ssl_configuration", &D::SSLConfig));
}

struct VX10RegcodeDocument {
  document::ObjectId ID;
  std::string AccountID;
  std::string RegCode;
  document::DateTime Created;
};

constexpr auto DocumentFields(std::type_identity<VX10RegcodeDocument>) {
  using fieldtable::Field;
  using D = VX10RegcodeDocument;
  return fieldtable::Table("VX10RegcodeDocument",
                           Field("_id", &D::ID),
                           Field("account_id", &D::AccountID),
                           Field("mobile_regcode", &D::RegCode),
                           Field("created", &D::Created));
}

// The mail settings entry of "tbl_config_general" before 10.0.2508.
struct VX10TblSMTPConfiguration {
  std::string Host;
  std::int64_t Port = 0;
  std::string Username;
  std::string Password;
  std::string ConnectionType;
  std::string From;
};

constexpr auto DocumentFields(std::type_identity<VX10TblSMTPConfiguration>) {
  using fieldtable::Field, fieldtable::kInt;
  using D = VX10TblSMTPConfiguration;
  return fieldtable::Table("VX10TblSMTPConfiguration",
                           Field("host", &D::Host),
                           Field("port", &D::Port, kInt),
                           Field("username", &D::Username),
                           Field("password", &D::Password),
                           Field("connectionType", &D::ConnectionType),
                           Field("from", &D::From));
}

// From 10.0.2508 on the general configuration entry holds the same form as
// the on-premises configuration's `email_config`, key for key.
using VX10TblSMTPBasicConfiguration = VX10SMTPBasicConfigurationV2;
using VX10TblMS365MailConfiguration = VX10MS365MailConfigurationV2;
using VX10TblSMTPConfigurationV2 = VX10SMTPConfigDocumentV2;

// One entry of "tbl_config_general": a configuration key and its value.
template <typename Value>
struct VX10TblConfigGeneralEntry {
  std::string ConfigKey;
  Value ObjectValue;
};

template <typename Value>
constexpr auto DocumentFields(std::type_identity<VX10TblConfigGeneralEntry<Value>>) {
  using fieldtable::Field;
  using D = VX10TblConfigGeneralEntry<Value>;
  return fieldtable::Table("VX10TblConfigGeneralEntry",
                           Field("configKey", &D::ConfigKey),
                           Field("objectValue", &D::ObjectValue));
}

}  // namespace vx8importer
