/*
 * Reads an account's on-premises configuration in the older or the newer layout and writes
 * selected parts of it back. Lookups go by `account_id`, while updates match on `_id`, so a caller
 * first finds the document and then passes its `_id`, or the whole struct, to an update. The key
 * lists below decide which fields of a struct reach the server; whatever else the struct holds is
 * left out of the write.
 */
#include "vx8importer/settings/vx10_onp_config_repository.h"

#include "common/document/key_list.h"
#include "common/mongodb/collection_ops.h"
#include "common/mongodb/keyed_update.h"
#include "commons/strutil/blank.h"

namespace vx8importer {
namespace {

constexpr auto kByID = document::Keys<VX10OnpConfigDocument>("_id");
constexpr auto kByIDV2 = document::Keys<VX10OnpConfigDocumentV2>("_id");
constexpr auto kByAccount = document::Keys<VX10OnpConfigDocument>("account_id");
constexpr auto kSetSMTP = document::Keys<VX10OnpConfigDocument>("email_config");
constexpr auto kSetSMTPV2 = document::Keys<VX10OnpConfigDocumentV2>("email_config");
// Dotted paths limit the write to these two keys. Naming `ssl_configuration` alone would also
// overwrite `server_ip_url` with whatever the struct holds.
constexpr auto kSetCustomDomain =
    document::Keys<VX10OnpConfigDocument>("ssl_configuration.custom_domain", "ssl_configuration.option");
constexpr auto kSetServerIpUrl =
    document::Keys<VX10OnpConfigDocument>("ssl_configuration.server_ip_url", "ssl_configuration.option");
constexpr auto kSetDeviceApi = document::Keys<VX10OnpConfigDocument>(
    "device_api.server_url", "device_api.instance_url", "device_api.ssl");

// No update creates a document: a configuration that has gone stays gone.
constexpr auto kOnlyExisting = mongodb::IfNoMatch::kWriteNothing;

// D selects just the layout the result is decoded into. The filter is built from the older
// document type for both layouts, which works because both store the account under `account_id`. A
// failed encoding returns its error before any query is sent.
template <typename D>
Result<std::optional<D>> FindByAccount(mongoc_collection_t* coll, std::string_view account_id) {
  VX10OnpConfigDocument probe;
  probe.AccountID = account_id;
  Result<document::Bson> filter = document::EncodeKeys(probe, kByAccount);
  if (!filter) return Fail(filter.error());
  return mongodb::FindOne<D>(coll, **filter);
}

}  // namespace

VX10OnpConfigRepository newVX10OnpConfigRepository(const mongodb::Client& client) {
  return VX10OnpConfigRepository(client.Collection("qel", "onp_config"));
}

Result<std::optional<VX10OnpConfigDocument>> VX10OnpConfigRepository::FindByAccountID(
    std::string_view account_id) const {
  return FindByAccount<VX10OnpConfigDocument>(coll_.get(), account_id);
}

Result<std::optional<VX10OnpConfigDocumentV2>> VX10OnpConfigRepository::FindByAccountIDV2(
    std::string_view account_id) const {
  return FindByAccount<VX10OnpConfigDocumentV2>(coll_.get(), account_id);
}

Status VX10OnpConfigRepository::UpdateSMTPConfiguration(const document::ObjectId& id,
                                                        const VX10SMTPConfigDocument& config) const {
  // The fields left at their defaults here, such as the empty `AccountID`, never reach the stored
  // document, because kSetSMTP names `email_config` alone.
  VX10OnpConfigDocument doc;
  doc.ID = id;
  doc.SMTPConfiguration = config;
  return mongodb::UpdateByKeys(coll_.get(), doc, kByID, kSetSMTP, kOnlyExisting);
}

Status VX10OnpConfigRepository::UpdateSMTPConfigurationV2(const document::ObjectId& id,
                                                          const VX10SMTPConfigDocumentV2& config) const {
  VX10OnpConfigDocumentV2 doc;
  doc.ID = id;
  doc.SMTPConfiguration = config;
  return mongodb::UpdateByKeys(coll_.get(), doc, kByIDV2, kSetSMTPV2, kOnlyExisting);
}

Status VX10OnpConfigRepository::UpdateSSLConfig(const VX10OnpConfigDocument& config, bool custom_domain) const {
  // A blank account yields success, so the caller cannot tell this skip from a completed write.
  // The account serves as a guard here; the document is matched by `_id`.
  if (strutil::IsBlank(config.AccountID)) return {};
  return custom_domain ? mongodb::UpdateByKeys(coll_.get(), config, kByID, kSetCustomDomain, kOnlyExisting)
                       : mongodb::UpdateByKeys(coll_.get(), config, kByID, kSetServerIpUrl, kOnlyExisting);
}

Status VX10OnpConfigRepository::UpdateDeviceApi(const VX10OnpConfigDocument& config) const {
  if (strutil::IsBlank(config.AccountID)) return {};
  return mongodb::UpdateByKeys(coll_.get(), config, kByID, kSetDeviceApi, kOnlyExisting);
}

}  // namespace vx8importer
