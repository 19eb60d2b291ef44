#pragma once

// The driver calls that importing one Core instance costs, sent straight
// through libmongoc with documents built beforehand: the floor that the
// importer's own work (reading, converting, encoding) is measured against.
//
// Per instance, in the importer's order: instance update-upsert, instance
// find, licence update-upsert, licence find, instance update carrying the
// licence's identifier, instance find, service update-upsert.

#include <mongoc/mongoc.h>

#include <string_view>

#include "common/mongodb/client.h"
#include "common/mongodb/handles.h"
#include "core_backup_generator.h"
#include "errors/error.h"

namespace bench {

// The three collections the calls go to.
struct BareCoreCollections {
  mongodb::CollectionHandle instance;  // vantor_zncore.instance
  mongodb::CollectionHandle license;   // vantor_zncore.license
  mongodb::CollectionHandle service;   // vantor_console.service

  static BareCoreCollections Open(const mongodb::Client& client);
};

// The documents of one instance's calls, ready to send.
class BareCoreRecord {
 public:
  BareCoreRecord(const CoreInstance& instance, std::string_view root_account_id);

  // Sends the seven calls; the first failure (or a find that comes back
  // empty) ends the record.
  Status Send(const BareCoreCollections& collections);

 private:
  mongodb::BsonHandle instance_filter_;
  mongodb::BsonHandle instance_update_;
  mongodb::BsonHandle licence_filter_;
  mongodb::BsonHandle licence_update_;
  mongodb::BsonHandle instance_relink_;  // licenseId filled in from the licence find
  mongodb::BsonHandle service_filter_;
  mongodb::BsonHandle service_update_;
};

}  // namespace bench
