#pragma once

// The driver calls that importing one scanning-service instance costs, sent
// straight through libmongoc with documents built beforehand: the floor that
// the importer's own work (reading, converting, encoding) is measured
// against. Core and ICAP send the same calls to their own databases; an
// ICAP instance also owns a policy holding its settings.
//
// Per instance, in the importer's order: instance update-upsert, instance
// find, (ICAP: policy update-upsert,) licence update-upsert, licence find,
// instance update carrying the licence's identifier, instance find, service
// update-upsert.

#include <mongoc/mongoc.h>

#include <string_view>

#include "common/mongodb/client.h"
#include "common/mongodb/handles.h"
#include "errors/error.h"
#include "record_kind.h"
#include "scanning_backup_generator.h"

namespace bench {

// What sets one scanning service's calls apart.
struct ScanningService {
  const char* product_type;  // "ZNCORE"
  const char* database;      // "vantor_zncore"
  // The instance's settings live in a policy whose `_id` is the instance's;
  // the instance document names it under `policyId` and holds null settings.
  bool instance_owns_policy;
};

inline constexpr ScanningService kCoreService{"ZNCORE", "vantor_zncore", false};
inline constexpr ScanningService kIcapService{"ZNICAP", "vantor_znicap", true};

struct BareScanningCollections {
  const ScanningService* service;
  mongodb::CollectionHandle instance;  // <database>.instance
  mongodb::CollectionHandle policy;    // <database>.policy
  mongodb::CollectionHandle license;   // <database>.license
  mongodb::CollectionHandle platform;  // vantor_console.service

  static BareScanningCollections Open(const mongodb::Client& client, const ScanningService& service);
};

// The documents of one instance's calls, ready to send.
class BareScanningRecord final : public BareRecord {
 public:
  BareScanningRecord(const BareScanningCollections& collections, const ScanningInstance& instance,
                     std::string_view root_account_id);

  Status Send() const override;

 private:
  const BareScanningCollections& collections_;
  mongodb::BsonHandle instance_filter_;
  mongodb::BsonHandle instance_update_;
  mongodb::BsonHandle policy_filter_;  // null when the instance owns no policy
  mongodb::BsonHandle policy_update_;
  mongodb::BsonHandle licence_filter_;
  mongodb::BsonHandle licence_update_;
  mongodb::BsonHandle instance_relink_;  // licenseId filled in from the licence find
  mongodb::BsonHandle service_filter_;
  mongodb::BsonHandle service_update_;
};

// The bare calls of one service on its opened collections.
std::unique_ptr<BareCalls> OpenBareScanningCalls(const mongodb::Client& client, const ScanningService& service);

}  // namespace bench
