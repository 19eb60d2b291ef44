#pragma once

// Stores the licences of QJ4 devices of current targets in `qj4_licenses`.

#include <memory>
#include <string_view>

#include "common/document/bson.h"
#include "common/mongodb/client.h"
#include "errors/error.h"
#include "vx8importer/product/kiosk_v2/repositories.h"
#include "vx8importer/product/kiosk_v2/vx10_license.h"

namespace kiosk_v2 {

class LicenseImporter {
 public:
  explicit LicenseImporter(QJ4LicenseRepository repository) : repository_(std::move(repository)) {}

  // The licence's document under the root account, whatever account the
  // backup gave it: it needs no store, so it is built ahead of its turn.
  static Result<document::Bson> LicenseDocument(VX10License license, std::string_view root_account_id);
  // Stores that document. A refusal is logged ("Failed to insert QJ4 license
  // document") and returned as "failed to insert QJ4 license document: <cause>".
  Status CreateQJ4License(const Result<document::Bson>& document) const;

 private:
  QJ4LicenseRepository repository_;
};

// The importer on `qj4_licenses`, or none when the client holds no
// connection. The client must outlive it.
std::unique_ptr<const LicenseImporter> NewLicenseImporter(const mongodb::Client& client);

}  // namespace kiosk_v2
