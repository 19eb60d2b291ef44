/*
 * Gives the in-memory shape of a QJ4 device document together with the tables that name its stored
 * keys. The device struct nests small value structs, and each struct has a DocumentFields
 * overload, picked by a std::type_identity tag so that no object is needed to get the table. The
 * device's table names a nested struct as one field, and the keys inside that sub-document come
 * from the nested type's own table. A new member therefore needs a Field entry too, since the
 * struct by itself carries no key names.
 */
#pragma once

// A QJ4 (Windows) kiosk as current targets store it: one document of
// `qj4_devices` in `pmp_device`. Inserted whole; `_id` is left to the store.
// An import knows little of the device's hardware and place, so most
// sub-documents are written with empty fields until the device reports.

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "common/document/date_time.h"
#include "common/document/object_id.h"
#include "common/fieldtable/field_table.h"

namespace kiosk_v2 {

struct Hardware {
  std::string VersionID;
  std::string Manufacturer;
  std::string ModelName;
  std::string ModelID;
  std::string SerialNumber;
  std::string HardenedImageVersion;
};

// The numbers start at 0, so a disk size of 0 does not tell an unreported disk from a reported
// zero. Messages is optional, which keeps an unset list distinct from an empty one.
struct HealthStatus {
  std::int64_t Code = 0;
  std::optional<std::vector<std::string>> Messages;
  std::int64_t DiskUsageMB = 0;
  std::int64_t DiskTotalSpaceMB = 0;
};

struct ZNCore {
  std::string DeploymentID;
  std::string Version;
};

struct Country {
  std::string Name;
  std::string Iso2Code;
};

// Kept as text, so an unknown position is two empty strings; numbers defaulting to 0 and 0 would
// name a real point on the globe.
struct Coordinates {
  std::string Latitude;
  std::string Longitude;
};

struct GeoLocation {
  // The type is qualified because the member bears the same name; unqualified, the name would
  // change its meaning inside the struct, which C++ does not allow. The nested members of VX10QJ4
  // are qualified for the same reason.
  kiosk_v2::Country Country;
  kiosk_v2::Coordinates Coordinates;
};

struct NetworkAdapter {
  std::string Name;
  std::string IPv4;
  std::string MacAddress;
};

struct DeviceSettings {
  bool InheritPolicy = false;
};

struct Tag {
  std::string Key;
  std::string Value;
};

// kQJ4Repository names accountID and deviceID as the identity of a device, so DeviceID is matched
// together with its account and not alone.
struct VX10QJ4 {
  std::optional<document::ObjectId> ID;
  std::string DeviceID;
  std::string AccountID;
  std::string GroupID;
  std::string LicenseID;  // empty when the kiosk brought no licence
  std::string DeviceName;
  std::string HostName;
  kiosk_v2::Hardware Hardware;
  std::string AgentVersion;
  std::string BiosVersion;
  document::DateTime FirstSeen;
  document::DateTime LastSeen;
  document::DateTime LastReport;
  document::DateTime LastUpdatedByAgent;
  std::string PublicIP;
  kiosk_v2::HealthStatus HealthStatus;
  kiosk_v2::ZNCore ZNCore;
  kiosk_v2::GeoLocation GeoLocation;
  std::optional<std::vector<NetworkAdapter>> NetworkAdapters;
  std::string OS;
  kiosk_v2::DeviceSettings DeviceSettings;
  std::optional<std::vector<Tag>> Tags;
};

// The tag's template argument makes this namespace part of argument-dependent lookup, so generic
// code can find the overload from the type alone. It has to stay in the namespace of Hardware for
// that.
constexpr auto DocumentFields(std::type_identity<Hardware>) {
  using fieldtable::Field;
  return fieldtable::Table("Hardware",
                           Field("versionID", &Hardware::VersionID),
                           Field("manufacturer", &Hardware::Manufacturer),
                           Field("modelName", &Hardware::ModelName),
                           Field("modelID", &Hardware::ModelID),
                           Field("serialNumber", &Hardware::SerialNumber),
                           Field("hardenedImageVersion", &Hardware::HardenedImageVersion));
}

// The code and both sizes are std::int64_t in memory, but the code is tagged kInt and the sizes
// kInt64, so the member's type alone does not tell the number kind asked for.
constexpr auto DocumentFields(std::type_identity<HealthStatus>) {
  using fieldtable::Field, fieldtable::kInt, fieldtable::kInt64;
  return fieldtable::Table("HealthStatus",
                           Field("code", &HealthStatus::Code, kInt),
                           Field("messages", &HealthStatus::Messages),
                           Field("diskUsageMB", &HealthStatus::DiskUsageMB, kInt64),
                           Field("diskTotalSpaceMB", &HealthStatus::DiskTotalSpaceMB, kInt64));
}

constexpr auto DocumentFields(std::type_identity<ZNCore>) {
  using fieldtable::Field;
  return fieldtable::Table("ZNCore", Field("deploymentID", &ZNCore::DeploymentID), Field("version", &ZNCore::Version));
}

constexpr auto DocumentFields(std::type_identity<Country>) {
  using fieldtable::Field;
  return fieldtable::Table("Country", Field("name", &Country::Name), Field("iso2Code", &Country::Iso2Code));
}

constexpr auto DocumentFields(std::type_identity<Coordinates>) {
  using fieldtable::Field;
  return fieldtable::Table("Coordinates", Field("latitude", &Coordinates::Latitude),
                           Field("longitude", &Coordinates::Longitude));
}

// Nests two tables: a kiosk's latitude lies under geoLocation, then coordinates, then latitude.
constexpr auto DocumentFields(std::type_identity<GeoLocation>) {
  using fieldtable::Field;
  return fieldtable::Table("GeoLocation", Field("country", &GeoLocation::Country),
                           Field("coordinates", &GeoLocation::Coordinates));
}

constexpr auto DocumentFields(std::type_identity<NetworkAdapter>) {
  using fieldtable::Field;
  return fieldtable::Table("NetworkAdapter",
                           Field("name", &NetworkAdapter::Name),
                           Field("ipv4", &NetworkAdapter::IPv4),
                           Field("macAddress", &NetworkAdapter::MacAddress));
}

constexpr auto DocumentFields(std::type_identity<DeviceSettings>) {
  using fieldtable::Field;
  return fieldtable::Table("DeviceSettings", Field("inheritPolicy", &DeviceSettings::InheritPolicy));
}

constexpr auto DocumentFields(std::type_identity<Tag>) {
  using fieldtable::Field;
  return fieldtable::Table("Tag", Field("key", &Tag::Key), Field("value", &Tag::Value));
}

// Key spelling matters: kQJ4Repository refers to accountID and deviceID as written here, while the
// QJ4 group's table spells its key accountId. The adapter list goes under the singular
// networkAdapter. lastReport and lastUpdatedByAgent are left out when empty; firstSeen and
// lastSeen do not have that option.
constexpr auto DocumentFields(std::type_identity<VX10QJ4>) {
  using fieldtable::Field, fieldtable::kOmitEmpty;
  return fieldtable::Table("VX10QJ4",
                           Field("_id", &VX10QJ4::ID, kOmitEmpty),
                           Field("deviceID", &VX10QJ4::DeviceID),
                           Field("accountID", &VX10QJ4::AccountID),
                           Field("groupID", &VX10QJ4::GroupID),
                           Field("licenseID", &VX10QJ4::LicenseID),
                           Field("deviceName", &VX10QJ4::DeviceName),
                           Field("hostName", &VX10QJ4::HostName),
                           Field("hardware", &VX10QJ4::Hardware),
                           Field("agentVersion", &VX10QJ4::AgentVersion),
                           Field("biosVersion", &VX10QJ4::BiosVersion),
                           Field("firstSeen", &VX10QJ4::FirstSeen),
                           Field("lastSeen", &VX10QJ4::LastSeen),
                           Field("lastReport", &VX10QJ4::LastReport, kOmitEmpty),
                           Field("lastUpdatedByAgent", &VX10QJ4::LastUpdatedByAgent, kOmitEmpty),
                           Field("publicIP", &VX10QJ4::PublicIP),
                           Field("healthStatus", &VX10QJ4::HealthStatus),
                           Field("znCore", &VX10QJ4::ZNCore),
                           Field("geoLocation", &VX10QJ4::GeoLocation),
                           Field("networkAdapter", &VX10QJ4::NetworkAdapters),
                           Field("os", &VX10QJ4::OS),
                           Field("deviceSettings", &VX10QJ4::DeviceSettings),
                           Field("tags", &VX10QJ4::Tags));
}

}  // namespace kiosk_v2
