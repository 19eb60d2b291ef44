/*
 * Pairs plain structs with DocumentFields overloads that tie each member to its stored key. The
 * overloads take an empty std::type_identity tag, so a table is chosen by type alone, at compile
 * time, and argument-dependent lookup finds it in this namespace. A new member therefore needs
 * both a declaration in its struct and a row in that struct's table.
 */
#pragma once

// A QJ4 (Windows) kiosk as targets older than 10.0.2508 store it: one
// document of `kiosks` in `pmp_device`, laid out like the QJ5 device, with
// the embedded licence always written and three parts the device reports
// itself (core, place, properties), written empty or left out until it does.
// Inserted whole; `_id` is left to the store.

#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "common/document/date_time.h"
#include "common/document/object_id.h"
#include "common/fieldtable/field_table.h"
#include "vx8importer/product/kiosk_common/kiosk_device_parts.h"

namespace kiosk {

// An import sets neither string and both rows omit empty values, so coreInfo starts out as an
// empty document.
struct CoreInfo {
  std::string DeploymentID;
  std::string Version;
};

// Both values are text, not numbers, and an unset one is distinct from an empty string.
struct Coordinates {
  std::optional<std::string> Latitude;
  std::optional<std::string> Longitude;
};

struct Country {
  std::optional<std::string> Name;
  std::optional<std::string> Code;
};

struct KioskGeolocation {
  // The type is qualified because the member has the same name; unqualified, the name would change
  // its meaning inside the struct, which C++ forbids.
  std::optional<kiosk::Coordinates> Coordinates;
  std::optional<kiosk::Country> Country;
};

struct Hardware {
  std::string Manufacturer;
  std::string Model;
  std::string SerialNumber;
};

struct NetworkAdapter {
  std::string AdapterName;
  std::string IPv4;
  std::string MacAddress;
};

struct KioskProperties {
  std::string BiosVersion;
  kiosk::Hardware Hardware;  // written even when empty
  // Unset means that no adapters were reported, which in memory differs from a reported empty
  // list.
  std::optional<std::vector<NetworkAdapter>> NetworkAdapters;
  // Separate from the head's HostName: an import puts the backup's name there and leaves this one
  // empty.
  std::string HostName;
  // Also left empty by an import, which puts the backup's version in the head's AgentVersion.
  std::string KioskVersion;
  std::string OSInfo;
};

// Must stay an aggregate with the head as its base: ToVX10QJ4 brace-initialises it from a
// KioskDeviceHead, and a declared constructor would break that. ToVantorDeviceOfKioskLayout reads
// Status, License and the head's members by name, so renaming one breaks that template.
struct VX10QJ4 : kiosk_common::KioskDeviceHead {
  // Empty after ToVX10QJ4; the importer stamps it afterwards.
  std::string InstancePolicyID;
  bool InheritPolicySettings = false;
  kiosk_common::KioskStatus Status;
  // Not optional, so a kiosk without a licence still carries one, with ExpiredAt 0.
  kiosk_common::License License;  // only the expiry of an import
  std::optional<std::vector<kiosk_common::KioskTag>> Tags;
  kiosk::CoreInfo CoreInfo;
  std::optional<kiosk::KioskGeolocation> KioskGeolocation;
  kiosk::KioskProperties KioskProperties;
  std::optional<document::DateTime> LastSendInfo;
};

constexpr auto DocumentFields(std::type_identity<CoreInfo>) {
  using fieldtable::Field, fieldtable::kOmitEmpty;
  return fieldtable::Table("CoreInfo", Field("deploymentID", &CoreInfo::DeploymentID, kOmitEmpty),
                           Field("version", &CoreInfo::Version, kOmitEmpty));
}

constexpr auto DocumentFields(std::type_identity<Coordinates>) {
  using fieldtable::Field, fieldtable::kOmitEmpty;
  return fieldtable::Table("Coordinates", Field("latitude", &Coordinates::Latitude, kOmitEmpty),
                           Field("longitude", &Coordinates::Longitude, kOmitEmpty));
}

constexpr auto DocumentFields(std::type_identity<Country>) {
  using fieldtable::Field, fieldtable::kOmitEmpty;
  return fieldtable::Table("Country", Field("name", &Country::Name, kOmitEmpty),
                           Field("code", &Country::Code, kOmitEmpty));
}

constexpr auto DocumentFields(std::type_identity<KioskGeolocation>) {
  using fieldtable::Field, fieldtable::kOmitEmpty;
  return fieldtable::Table("KioskGeolocation",
                           Field("coordinates", &KioskGeolocation::Coordinates, kOmitEmpty),
                           Field("country", &KioskGeolocation::Country, kOmitEmpty));
}

constexpr auto DocumentFields(std::type_identity<Hardware>) {
  using fieldtable::Field, fieldtable::kOmitEmpty;
  return fieldtable::Table("Hardware", Field("manufacturer", &Hardware::Manufacturer, kOmitEmpty),
                           Field("model", &Hardware::Model, kOmitEmpty),
                           Field("serialNumber", &Hardware::SerialNumber, kOmitEmpty));
}

// Describes one element of networkAdapters; an adapter without an address simply lacks the ipv4
// key.
constexpr auto DocumentFields(std::type_identity<NetworkAdapter>) {
  using fieldtable::Field, fieldtable::kOmitEmpty;
  return fieldtable::Table("NetworkAdapter", Field("adapterName", &NetworkAdapter::AdapterName, kOmitEmpty),
                           Field("ipv4", &NetworkAdapter::IPv4, kOmitEmpty),
                           Field("macAddress", &NetworkAdapter::MacAddress, kOmitEmpty));
}

constexpr auto DocumentFields(std::type_identity<KioskProperties>) {
  using fieldtable::Field, fieldtable::kOmitEmpty;
  // The hardware row alone has no kOmitEmpty, so it is stored even when its three strings are
  // empty. The keys mix two styles (biosVersion, but host_name and os_info); they are the stored
  // spelling, so keep each as it is.
  return fieldtable::Table("KioskProperties",
                           Field("biosVersion", &KioskProperties::BiosVersion, kOmitEmpty),
                           Field("hardware", &KioskProperties::Hardware),
                           Field("networkAdapters", &KioskProperties::NetworkAdapters, kOmitEmpty),
                           Field("host_name", &KioskProperties::HostName, kOmitEmpty),
                           Field("kiosk_version", &KioskProperties::KioskVersion, kOmitEmpty),
                           Field("os_info", &KioskProperties::OSInfo, kOmitEmpty));
}

constexpr auto DocumentFields(std::type_identity<VX10QJ4>) {
  using fieldtable::Field, fieldtable::kOmitEmpty;
  // Only the members declared in VX10QJ4 itself are listed; those of the inherited head are left
  // to KioskDeviceTable. Of these rows only kioskGeolocation and lastSendInfo are omitted when
  // empty, and an import sets neither.
  return kiosk_common::KioskDeviceTable<VX10QJ4>("VX10QJ4",
                                                 Field("instancePolicyID", &VX10QJ4::InstancePolicyID),
                                                 Field("inheritPolicySettings", &VX10QJ4::InheritPolicySettings),
                                                 Field("status", &VX10QJ4::Status),
                                                 Field("license", &VX10QJ4::License),
                                                 Field("tags", &VX10QJ4::Tags),
                                                 Field("coreInfo", &VX10QJ4::CoreInfo),
                                                 Field("kioskGeolocation", &VX10QJ4::KioskGeolocation, kOmitEmpty),
                                                 Field("kioskProperties", &VX10QJ4::KioskProperties),
                                                 Field("lastSendInfo", &VX10QJ4::LastSendInfo, kOmitEmpty));
}

}  // namespace kiosk
