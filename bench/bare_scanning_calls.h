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

#include <cstddef>
#include <memory>

#include "common/mongodb/client.h"
#include "record_kind.h"

namespace bench {

// What sets one scanning service's calls apart.
struct ScanningService {
  const char* product_type;  // "ZNCORE"
  const char* database;      // "vantor_zncore"
  // The instance's settings live in a policy whose `_id` is the instance's;
  // the instance document names it under `policyId` and holds null settings.
  bool instance_owns_policy;
  // With a size, each instance holds one more setting of that many bytes.
  std::size_t large_setting_bytes = 0;
};

inline constexpr ScanningService kCoreService{"ZNCORE", "vantor_zncore", false};
inline constexpr ScanningService kIcapService{"ZNICAP", "vantor_znicap", true};
// Core instances each holding a setting of 4 MiB, for the memory rows.
inline constexpr ScanningService kLargeCoreService{"ZNCORE", "vantor_zncore", false, 4 << 20};

// The bare calls of one service on its opened collections.
std::unique_ptr<BareCalls> OpenBareScanningCalls(const mongodb::Client& client, const ScanningService& service);

}  // namespace bench
