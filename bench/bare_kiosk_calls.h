#pragma once

// The driver calls that importing one QJ4 kiosk of a current target costs,
// sent straight through libmongoc with documents built beforehand: the floor
// that the importer's own work (reading, converting, the licence's YAML and
// digest, encoding) is measured against.
//
// Per kiosk, in the importer's order: a find of the device (none is there),
// one ordered insert of its settings into `qj4_vpacks`, inserts of the device,
// its licence and its platform device.
//
// Also the pieces both kiosk models' bare calls share.

#include <mongoc/mongoc.h>

#include <memory>
#include <string_view>
#include <vector>

#include "common/document/bson.h"
#include "common/mongodb/client.h"
#include "kiosk_backup_generator.h"
#include "record_kind.h"

namespace bench {

// The bare QJ4 calls on their opened collections.
std::unique_ptr<BareCalls> OpenBareKioskCalls(const mongodb::Client& client);

// The kiosk's entry in the platform inventory ("devices" of "vantor_console");
// an empty licence identifier is left out.
document::Bson PlatformDevice(const BenchKiosk& kiosk, std::string_view account, std::string_view device_type,
                              std::string_view licence_id);

// One insert of a kiosk's calls: of one document alone, or of a list in one
// ordered insert, the server alone judging the documents.
struct KioskInsert {
  mongoc_collection_t* collection;
  document::Bson one;                // null for a list
  std::vector<document::Bson> list;  // sent when `one` is null
};

// A kiosk's calls, either model: a find of the device in `devices`, which
// must come back empty (the importer skips a device already stored), then the
// inserts in order.
std::unique_ptr<BareRecord> KioskRecord(mongoc_collection_t* devices, document::Bson device_filter,
                                        std::vector<KioskInsert> inserts);

}  // namespace bench
