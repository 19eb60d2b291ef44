#pragma once

// The configuration documents of a policy or device, built from a kiosk's or
// group's settings. Each list is built whole or not at all, so that a bad
// setting stores none of its list.
//
// A setting's path identifier is the second piece of its path split at "/":
// "a/b", "/b" and "a/b/c" all give "b"; a path without a slash, an empty
// path and "a//b" are invalid and fail the list with
// "invalid path format: <path>".

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "errors/error.h"
#include "vx8importer/product/kiosk_common/policy.h"
#include "vx8importer/product/kiosk_common/vx8_kiosk.h"

namespace kiosk_common {

// Who owns a QJ4 configuration (`ownerType`).
enum class QJ4Owner {
  kPolicy,  // "policy": a QJ4 group's policy
  kDevice,  // "device": a QJ4 device itself
};

// A setting's data read as a configuration, under its path identifier: a
// decoded configuration before it is tied to a policy.
struct SettingConfiguration {
  std::string PathID;
  nlohmann::json Config;
};

// Every setting read as a configuration, in order, or the first that cannot
// be. A setting's data is read as a JSON object (or the literal null);
// failing that, as an array of objects; failing both, the list fails with
// "failed to unmarshal data for path <path>: <why the array reading failed>".
// That reason names a byte position or element index, never the data, which
// may hold secrets. The settings' `sha256` is not used. Needs no store, so a
// device's settings are read ahead of its turn.
Result<std::vector<SettingConfiguration>> ReadSettingConfigurations(std::span<const VX8KioskSetting> settings);

// One decoded configuration per read setting, tied to `policy_id`.
std::vector<QJ5PolicyConfiguration> NewPolicyConfigurations(std::vector<SettingConfiguration> read,
                                                            std::string_view account_id,
                                                            std::string_view policy_id);

// One configuration per setting with the data and `sha256` exactly as the
// backup holds them; the data need not be JSON. The account identifier is
// not part of these documents.
Result<std::vector<QJ4PolicyConfiguration>> NewQJ4PolicyConfigurations(std::span<const VX8KioskSetting> settings,
                                                                       std::string_view vpack_version,
                                                                       std::string_view account_id,
                                                                       std::string_view owner_id, QJ4Owner owner_type);

}  // namespace kiosk_common
