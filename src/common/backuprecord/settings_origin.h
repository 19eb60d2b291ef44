#pragma once

// What a backup device's or service instance's `settingsStatus` and
// `settingsType` say about where its settings come from. The same rule for
// every product.

#include <string_view>

namespace backuprecord {

// Whether the record follows its group's policy rather than settings of its
// own: only settings applied by the group do (both texts compared exactly).
template <typename Record>
bool InheritsGroupPolicy(const Record& record) {
  return std::string_view(record.SettingsStatus) == "APPLIED" && std::string_view(record.SettingsType) == "BY_GROUP";
}

}  // namespace backuprecord
