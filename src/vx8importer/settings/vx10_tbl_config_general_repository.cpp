/*
 * Writes mail settings entries to the target's general configuration and compares stored entries
 * with them. Updates and comparisons both build their request in EntryUpdate, so a change to its
 * keys reaches both.
 */
#include "vx8importer/settings/vx10_tbl_config_general_repository.h"

#include <string>

#include "common/document/key_list.h"
#include "common/mongodb/keyed_update.h"

namespace vx8importer {
namespace {

// The type of `value` selects the entry type, and with it the document keys resolved below.
template <typename Value>
mongodb::EncodedUpdate EntryUpdate(std::string_view config_key, const Value& value) {
  using Entry = VX10TblConfigGeneralEntry<Value>;
  // Picks the entry to match; `objectValue` stays out, or an entry holding another value would not
  // be found.
  static constexpr auto kByKey = document::Keys<Entry>("configKey");
  static constexpr auto kSetValue = document::Keys<Entry>("objectValue");
  return mongodb::EncodeUpdate(Entry{std::string(config_key), value}, kByKey, kSetValue);
}

template <typename Value>
Status Upsert(mongoc_collection_t* coll, std::string_view config_key, const Value& value) {
  // An inserted entry gets its `configKey` from the equality filter, since the set part names only
  // `objectValue`.
  return mongodb::SendUpdate(coll, EntryUpdate(config_key, value), mongodb::IfNoMatch::kInsert);
}

}  // namespace

VX10TblConfigGeneralRepository newVX10TblConfigGeneralRepository(const mongodb::Client& client) {
  return VX10TblConfigGeneralRepository(client.Collection("qel", "tbl_config_general"));
}

Status VX10TblConfigGeneralRepository::UpdateTblSMTPConfiguration(std::string_view config_key,
                                                                  const VX10TblSMTPConfiguration& value) const {
  return Upsert(coll_.get(), config_key, value);
}

// Shares collection and key with the other version: for one `config_key`, the later call replaces
// the earlier value.
Status VX10TblConfigGeneralRepository::UpdateTblSMTPConfigurationV2(std::string_view config_key,
                                                                    const VX10TblSMTPConfigurationV2& value) const {
  return Upsert(coll_.get(), config_key, value);
}

Result<mongodb::StoredComparison> VX10TblConfigGeneralRepository::CompareTblSMTPConfiguration(
    std::string_view config_key, const VX10TblSMTPConfiguration& value) const {
  return mongodb::CompareUpdate(coll_.get(), EntryUpdate(config_key, value));
}

Result<mongodb::StoredComparison> VX10TblConfigGeneralRepository::CompareTblSMTPConfigurationV2(
    std::string_view config_key, const VX10TblSMTPConfigurationV2& value) const {
  return mongodb::CompareUpdate(coll_.get(), EntryUpdate(config_key, value));
}

}  // namespace vx8importer
