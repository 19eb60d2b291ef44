/*
 * Turns an inventory record into a group and stores nothing; a record that cannot be read fails
 * here, before the start of its import is logged.
 */
#include "vx8importer/product/kiosk_common/group_import.h"

#include "vx8importer/product/kiosk_common/backup_records.h"

namespace kiosk_common {

Result<VX8Group> StartGroupImport(const vx8importer::InventoryRecord& record, std::string_view product_type) {
  Result<VX8Group> group = NewVX8Group(record);
  if (!group) return FailWrap("failed to create VX8Group", group.error());
  logger::Info("Start Importing group",
               {logger::String("productType", product_type), logger::String("groupName", group->Name)});
  return group;
}

}  // namespace kiosk_common
