#pragma once

// The target's general configuration ("tbl_config_general" in "qel"): one
// entry per configuration key, holding its value under `objectValue`. The
// mail settings entry is keyed by the root account's `_id`.

#include <string_view>

#include "common/mongodb/client.h"
#include "common/mongodb/handles.h"
#include "common/mongodb/stored_comparison.h"
#include "errors/error.h"
#include "vx8importer/settings/vx10_settings_documents.h"

namespace vx8importer {

class VX10TblConfigGeneralRepository {
 public:
  explicit VX10TblConfigGeneralRepository(mongodb::CollectionHandle coll) : coll_(std::move(coll)) {}

  // Sets the entry's `objectValue` to the whole value, creating the entry
  // (with a fresh `_id`) when no entry has the key.
  Status UpdateTblSMTPConfiguration(std::string_view config_key, const VX10TblSMTPConfiguration& value) const;
  Status UpdateTblSMTPConfigurationV2(std::string_view config_key, const VX10TblSMTPConfigurationV2& value) const;

  // How the stored entry compares with what the update of the same name
  // writes into it.
  Result<mongodb::StoredComparison> CompareTblSMTPConfiguration(std::string_view config_key,
                                                                const VX10TblSMTPConfiguration& value) const;
  Result<mongodb::StoredComparison> CompareTblSMTPConfigurationV2(std::string_view config_key,
                                                                  const VX10TblSMTPConfigurationV2& value) const;

 private:
  mongodb::CollectionHandle coll_;
};

VX10TblConfigGeneralRepository newVX10TblConfigGeneralRepository(const mongodb::Client& client);

}  // namespace vx8importer
