/*
 * Prepares a licence document and inserts it in two separate steps, so encoding can happen before
 * the insert is due.
 */
#include "vx8importer/product/kiosk_v2/license_importer.h"

namespace kiosk_v2 {

Result<document::Bson> LicenseImporter::LicenseDocument(VX10License license, std::string_view root_account_id) {
  // Must come before encoding. The licence is taken by value, so the caller's copy keeps its
  // account.
  license.AccountID = std::string(root_account_id);
  return document::Encode(license);
}

Status LicenseImporter::CreateQJ4License(const Result<document::Bson>& document) const {
  if (Status inserted = repository_.InsertOne(document); !inserted) {
    return FailWrap("failed to insert QJ4 license document", inserted.error());
  }
  return {};
}

std::unique_ptr<const LicenseImporter> NewLicenseImporter(const mongodb::Client& client) {
  // Callers must handle a null result.
  if (client.get() == nullptr) return nullptr;
  return std::make_unique<const LicenseImporter>(kiosk_common::NewKioskRepository(client, kQJ4LicenseRepository));
}

}  // namespace kiosk_v2
