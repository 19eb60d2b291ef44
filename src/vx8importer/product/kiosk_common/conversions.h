#pragma once

// The conversions of kiosk records that both target generations share: the
// QJ5 device and the QJ5 group from their backup records, the parts of a
// device document that the first generation's QJ4 device shares with the QJ5
// device, and the platform inventory's device and group of stored records.
// They read and write nothing; the importers stamp the root account and the
// policy identifiers afterwards.
//
// Backup times are ms times; kiosk documents hold date-times
// (document::DateTime::FromUnixMilli), the platform records ms times again
// (document::DateTime::UnixMilli).

#include "vx8importer/product/kiosk_common/kiosk_device_parts.h"
#include "vx8importer/product/kiosk_common/vx10_qj5.h"
#include "vx8importer/product/kiosk_common/vx10_qj5_group.h"
#include "vx8importer/product/kiosk_common/vx8_group.h"
#include "vx8importer/product/kiosk_common/vx8_kiosk.h"
#include "vx8importer/product/vantor/device.h"
#include "vx8importer/product/vantor/group.h"

namespace kiosk_common {

// The kiosk's address; its time is left for the device to report.
PublicIP ToPublicIP(const VX8Kiosk& kiosk);
// The embedded licence: only the expiry, as the backup's ms time (0 without
// a licence).
License ToEmbeddedLicense(const VX8Kiosk& kiosk);
// The kiosk's health code, messages and disk figures.
KioskStatus ToKioskStatus(const VX8Kiosk& kiosk);

// The QJ5 device, without account and instance policy.
VX10QJ5 ToVX10QJ5(const VX8Kiosk& kiosk);
// The platform device of a stored QJ5 device.
vantor::Device ToVantorDevice(const VX10QJ5& device);

// The group in the QJ5 (and first-generation) form, without account and
// policy. An imported group is never the default one.
VX10QJ5Group ToVX10Qj5Group(const VX8Group& group);
// The platform group of a stored group of that form, product type copied.
vantor::Group ToVantorGroup(const VX10QJ5Group& group);

}  // namespace kiosk_common
