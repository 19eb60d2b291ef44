#include "vx8importer/settings/vx10_onp_config_repository.h"

#include "commons/strutil/blank.h"
#include "common/document/key_list.h"
#include "common/mongodb/collection_ops.h"

namespace vx8importer {
namespace {

constexpr auto kByID = document::Keys<VX10OnpConfigDocument>("_id");
constexpr auto kByIDV2 = document::Keys<VX10OnpConfigDocumentV2>("_id");
constexpr auto kByAccount = document::Keys<VX10OnpConfigDocument>("account_id");
constexpr auto kSetSMTP = document::Keys<VX10OnpConfigDocument>("email_config");
constexpr auto kSetSMTPV2 = document::Keys<VX10OnpConfigDocumentV2>("email_config");
constexpr auto kSetCustomDomain =
    document::Keys<VX10OnpConfigDocument>("ssl_configuration.custom_domain", "ssl_configuration.option");
constexpr auto kSetServerIpUrl =
    document::Keys<VX10OnpConfigDocument>("ssl_configuration.server_ip_url", "ssl_configuration.option");
constexpr auto kSetDeviceApi = document::Keys<VX10OnpConfigDocument>(
    "device_api.server_url", "device_api.instance_url", "device_api.ssl");

// Updates the one document picked by `filter` keys with the `set` keys of `doc`.
template <typename D, std::size_t F, std::size_t S>
Status Update(mongoc_collection_t* coll, const D& doc, const document::KeyList<D, F>& filter,
              const document::KeyList<D, S>& set) {
  Result<document::Bson> where = document::EncodeKeys(doc, filter);
  if (!where) return Fail(where.error());
  Result<document::Bson> update = document::SetUpdate(doc, set);
  if (!update) return Fail(update.error());
  return mongodb::UpdateOne(coll, **where, **update, /*upsert=*/false);
}

template <typename D>
Result<std::optional<D>> FindByAccount(mongoc_collection_t* coll, std::string_view accountID) {
  VX10OnpConfigDocument probe;
  probe.AccountID = accountID;
  Result<document::Bson> filter = document::EncodeKeys(probe, kByAccount);
  if (!filter) return Fail(filter.error());
  return mongodb::FindOne<D>(coll, **filter);
}

}  // namespace

VX10OnpConfigRepository newVX10OnpConfigRepository(const mongodb::Client& client) {
  return VX10OnpConfigRepository(client.Collection("qel", "onp_config"));
}

Result<std::optional<VX10OnpConfigDocument>> VX10OnpConfigRepository::FindByAccountID(
    std::string_view accountID) const {
  return FindByAccount<VX10OnpConfigDocument>(coll_.get(), accountID);
}

Result<std::optional<VX10OnpConfigDocumentV2>> VX10OnpConfigRepository::FindByAccountIDV2(
    std::string_view accountID) const {
  return FindByAccount<VX10OnpConfigDocumentV2>(coll_.get(), accountID);
}

Status VX10OnpConfigRepository::UpdateSMTPConfiguration(const document::ObjectId& id,
                                                        const VX10SMTPConfigDocument& config) const {
  VX10OnpConfigDocument doc;
  doc.ID = id;
  doc.SMTPConfiguration = config;
  return Update(coll_.get(), doc, kByID, kSetSMTP);
}

Status VX10OnpConfigRepository::UpdateSMTPConfigurationV2(const document::ObjectId& id,
                                                          const VX10SMTPConfigDocumentV2& config) const {
  VX10OnpConfigDocumentV2 doc;
  doc.ID = id;
  doc.SMTPConfiguration = config;
  return Update(coll_.get(), doc, kByIDV2, kSetSMTPV2);
}

Status VX10OnpConfigRepository::UpdateSSLConfig(const VX10OnpConfigDocument& config, bool customDomain) const {
  if (strutil::IsBlank(config.AccountID)) return {};
  return customDomain ? Update(coll_.get(), config, kByID, kSetCustomDomain)
                      : Update(coll_.get(), config, kByID, kSetServerIpUrl);
}

Status VX10OnpConfigRepository::UpdateDeviceApi(const VX10OnpConfigDocument& config) const {
  if (strutil::IsBlank(config.AccountID)) return {};
  return Update(coll_.get(), config, kByID, kSetDeviceApi);
}

}  // namespace vx8importer
