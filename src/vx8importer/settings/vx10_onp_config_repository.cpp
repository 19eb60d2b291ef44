#include "vx8importer/settings/vx10_onp_config_repository.h"

#include <optional>
#include <utility>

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

template <typename D, typename Config>
D WithMailSettings(const document::ObjectId& id, const Config& config) {
  D doc;
  doc.ID = id;
  doc.SMTPConfiguration = config;
  return doc;
}

mongodb::EncodedUpdate SMTPUpdate(const document::ObjectId& id, const VX10SMTPConfigDocument& config) {
  return mongodb::EncodeUpdate(WithMailSettings<VX10OnpConfigDocument>(id, config), kByID, kSetSMTP);
}

mongodb::EncodedUpdate SMTPUpdateV2(const document::ObjectId& id, const VX10SMTPConfigDocumentV2& config) {
  return mongodb::EncodeUpdate(WithMailSettings<VX10OnpConfigDocumentV2>(id, config), kByIDV2, kSetSMTPV2);
}

mongodb::EncodedUpdate SSLUpdate(const VX10OnpConfigDocument& config, bool custom_domain) {
  return custom_domain ? mongodb::EncodeUpdate(config, kByID, kSetCustomDomain)
                       : mongodb::EncodeUpdate(config, kByID, kSetServerIpUrl);
}

mongodb::EncodedUpdate DeviceApiUpdate(const VX10OnpConfigDocument& config) {
  return mongodb::EncodeUpdate(config, kByID, kSetDeviceApi);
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
  return mongodb::SendUpdate(coll_.get(), SMTPUpdate(id, config), kOnlyExisting);
}

Status VX10OnpConfigRepository::UpdateSMTPConfigurationV2(const document::ObjectId& id,
                                                          const VX10SMTPConfigDocumentV2& config) const {
  return mongodb::SendUpdate(coll_.get(), SMTPUpdateV2(id, config), kOnlyExisting);
}

Status VX10OnpConfigRepository::UpdateSSLConfig(const VX10OnpConfigDocument& config, bool custom_domain) const {
  if (strutil::IsBlank(config.AccountID)) return {};
  return mongodb::SendUpdate(coll_.get(), SSLUpdate(config, custom_domain), kOnlyExisting);
}

Status VX10OnpConfigRepository::UpdateDeviceApi(const VX10OnpConfigDocument& config) const {
  if (strutil::IsBlank(config.AccountID)) return {};
  return mongodb::SendUpdate(coll_.get(), DeviceApiUpdate(config), kOnlyExisting);
}

Result<mongodb::StoredComparison> VX10OnpConfigRepository::CompareSMTPConfiguration(
    const document::ObjectId& id, const VX10SMTPConfigDocument& config) const {
  return mongodb::CompareUpdate(coll_.get(), SMTPUpdate(id, config));
}

Result<mongodb::StoredComparison> VX10OnpConfigRepository::CompareSMTPConfigurationV2(
    const document::ObjectId& id, const VX10SMTPConfigDocumentV2& config) const {
  return mongodb::CompareUpdate(coll_.get(), SMTPUpdateV2(id, config));
}

namespace {

// What an update writes nothing for compares nothing either.
Result<std::optional<mongodb::StoredComparison>> CompareWritten(mongoc_collection_t* coll,
                                                                const VX10OnpConfigDocument& config,
                                                                const mongodb::EncodedUpdate& update) {
  if (strutil::IsBlank(config.AccountID)) return std::optional<mongodb::StoredComparison>();
  Result<mongodb::StoredComparison> compared = mongodb::CompareUpdate(coll, update);
  if (!compared) return Fail(compared.error());
  return std::optional<mongodb::StoredComparison>(std::move(*compared));
}

}  // namespace

Result<std::optional<mongodb::StoredComparison>> VX10OnpConfigRepository::CompareSSLConfig(
    const VX10OnpConfigDocument& config, bool custom_domain) const {
  return CompareWritten(coll_.get(), config, SSLUpdate(config, custom_domain));
}

Result<std::optional<mongodb::StoredComparison>> VX10OnpConfigRepository::CompareDeviceApi(
    const VX10OnpConfigDocument& config) const {
  return CompareWritten(coll_.get(), config, DeviceApiUpdate(config));
}

}  // namespace vx8importer
