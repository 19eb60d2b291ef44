#pragma once

// The on-premises configuration of the target's accounts ("onp_config" in
// "qel"): looked up by account, and updated one part at a time. No update
// creates a document; when the document has gone, nothing is written.

#include <optional>
#include <string_view>

#include "common/document/object_id.h"
#include "common/mongodb/client.h"
#include "common/mongodb/handles.h"
#include "common/mongodb/stored_comparison.h"
#include "errors/error.h"
#include "vx8importer/settings/vx10_settings_documents.h"

namespace vx8importer {

class VX10OnpConfigRepository {
 public:
  explicit VX10OnpConfigRepository(mongodb::CollectionHandle coll) : coll_(std::move(coll)) {}

  // The account's configuration in the form of releases before 10.0.2508, or none.
  Result<std::optional<VX10OnpConfigDocument>> FindByAccountID(std::string_view account_id) const;
  // The same document in the form of releases from 10.0.2508 on, or none.
  Result<std::optional<VX10OnpConfigDocumentV2>> FindByAccountIDV2(std::string_view account_id) const;

  // Replace `email_config` of the document `id` as a whole.
  Status UpdateSMTPConfiguration(const document::ObjectId& id, const VX10SMTPConfigDocument& config) const;
  Status UpdateSMTPConfigurationV2(const document::ObjectId& id, const VX10SMTPConfigDocumentV2& config) const;

  // Writes `ssl_configuration.option` and, with `custom_domain`, the whole
  // `ssl_configuration.custom_domain`, else `ssl_configuration.server_ip_url`;
  // the other keys of `ssl_configuration` stay as stored. Writes nothing for a
  // configuration without an account.
  Status UpdateSSLConfig(const VX10OnpConfigDocument& config, bool custom_domain) const;
  // Writes the three keys of `device_api`; nothing for a configuration without an account.
  Status UpdateDeviceApi(const VX10OnpConfigDocument& config) const;

  // How the stored document compares with what the update of the same name
  // writes into it; none where that update writes nothing (a configuration
  // without an account), since there is nothing the import would have set.
  Result<mongodb::StoredComparison> CompareSMTPConfiguration(const document::ObjectId& id,
                                                             const VX10SMTPConfigDocument& config) const;
  Result<mongodb::StoredComparison> CompareSMTPConfigurationV2(const document::ObjectId& id,
                                                               const VX10SMTPConfigDocumentV2& config) const;
  Result<std::optional<mongodb::StoredComparison>> CompareSSLConfig(const VX10OnpConfigDocument& config,
                                                                    bool custom_domain) const;
  Result<std::optional<mongodb::StoredComparison>> CompareDeviceApi(const VX10OnpConfigDocument& config) const;

 private:
  mongodb::CollectionHandle coll_;
};

VX10OnpConfigRepository newVX10OnpConfigRepository(const mongodb::Client& client);

}  // namespace vx8importer
