#pragma once

// The driver calls that importing one QJ4 kiosk of a current target costs,
// sent straight through libmongoc with documents built beforehand: the floor
// that the importer's own work (reading, converting, the licence's YAML and
// digest, encoding) is measured against.
//
// Per kiosk, in the importer's order: a find of the device (none is there),
// one ordered insert of its settings into `qj4_vpacks`, inserts of the device,
// its licence and its platform device.

#include <mongoc/mongoc.h>

#include <string_view>
#include <vector>

#include "common/document/bson.h"
#include "common/mongodb/client.h"
#include "common/mongodb/handles.h"
#include "errors/error.h"
#include "kiosk_backup_generator.h"

namespace bench {

struct BareKioskCollections {
  mongodb::CollectionHandle devices;        // pmp_device.qj4_devices
  mongodb::CollectionHandle settings;       // pmp_device.qj4_vpacks
  mongodb::CollectionHandle licences;       // pmp_device.qj4_licenses
  mongodb::CollectionHandle platform;       // vantor_console.devices

  static BareKioskCollections Open(const mongodb::Client& client);
};

// The documents of one kiosk's calls, ready to send.
class BareKioskRecord {
 public:
  BareKioskRecord(const BenchKiosk& kiosk, std::string_view root_account_id);

  Status Send(const BareKioskCollections& collections) const;

 private:
  document::Bson device_filter_;
  std::vector<document::Bson> settings_;
  document::Bson device_;
  document::Bson licence_;
  document::Bson platform_device_;
};

}  // namespace bench
