#pragma once

// Imports the kiosk groups of targets older than 10.0.2508: every group, of
// either model, into `groups` with a policy named after the group itself and
// its settings decoded, then its platform group. The steps are
// kiosk_common::GroupPath's.

#include <memory>
#include <string>

#include "common/mongodb/client.h"
#include "errors/error.h"
#include "vx8importer/inventory/inventory_record.h"
#include "vx8importer/product/kiosk/conversions.h"
#include "vx8importer/product/kiosk_common/group_import.h"
#include "vx8importer/product/kiosk_common/policy_importer.h"

namespace kiosk {

class GroupImporter {
 public:
  // `product_type` is the owning device importer's ("KIOSK" or "QJ5"), for
  // the log lines. Takes collection handles only; the client must outlive it.
  // Built for a preview, it writes nothing.
  GroupImporter(std::string product_type, std::string root_account_id, const mongodb::Client& client,
                std::shared_ptr<const kiosk_common::PolicyImporter> policy_importer, vx8importer::Pass pass);

  // Reads the record and imports it, whatever its product type.
  Result<vx8importer::RecordOutcome> ImportGroup(const vx8importer::InventoryRecord& record) const;

 private:
  std::string product_type_;
  kiosk_common::GroupPath<VX10Group> groups_;
};

// The group importer, or none when the client holds no connection.
std::unique_ptr<const GroupImporter> NewGroupImporter(
    std::string product_type, std::string root_account_id, const mongodb::Client& client,
    std::shared_ptr<const kiosk_common::PolicyImporter> policy_importer, vx8importer::Pass pass);

}  // namespace kiosk
