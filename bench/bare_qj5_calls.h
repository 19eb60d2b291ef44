#pragma once

// The driver calls that importing one QJ5 kiosk of a current target costs,
// sent straight through libmongoc with documents built beforehand: the floor
// that the importer's own work (reading, converting, decoding the settings'
// JSON, encoding) is measured against.
//
// Per kiosk, in the importer's order: a find of the device (none is there),
// inserts of its own policy (a fresh version-4 UUID as `policyId`), of the
// policy's decoded settings in one ordered insert, of the device and of its
// platform device.

#include <memory>

#include "common/mongodb/client.h"
#include "record_kind.h"

namespace bench {

std::unique_ptr<BareCalls> OpenBareQJ5Calls(const mongodb::Client& client);

}  // namespace bench
