#pragma once

// The conversions of current targets' QJ4 records: the QJ4 device and its
// licence, the QJ4 group, and the platform inventory's device and group of
// stored QJ4 records. They read and write nothing but the clock and fresh
// identifiers; the importers stamp the root account and the policy afterwards.
// The QJ5 conversions, shared with older targets, are in
// kiosk_common/conversions.h.

#include <optional>

#include "vx8importer/product/kiosk_common/vx8_group.h"
#include "vx8importer/product/kiosk_common/vx8_kiosk.h"
#include "vx8importer/product/kiosk_v2/vx10_license.h"
#include "vx8importer/product/kiosk_v2/vx10_qj4.h"
#include "vx8importer/product/kiosk_v2/vx10_qj4_group.h"
#include "vx8importer/product/vantor/device.h"
#include "vx8importer/product/vantor/group.h"

namespace kiosk_v2 {

struct QJ4DeviceAndLicense {
  VX10QJ4 Device;
  std::optional<VX10License> License;  // none for a kiosk that brought no licence terms
};

// Whether a backup licence carries terms worth a licence document. The
// backup does not say when a kiosk is licensed; this rule is the importer's
// own choice: at least one of the fields the licence document carries is not
// empty (its deployment, expiry, product name or identifier, an engine in the
// list, a device count other than 0). A licence holding only its expiry has
// terms. Its `licenseType` counts for nothing, since the document never
// carries it: a licence of that type alone would be a document of empty
// terms that expired on 01/01/1970.
bool HasLicenseTerms(const kiosk_common::VX8KioskLicense& license);

// The QJ4 device and, when the kiosk's licence has terms, its licence under a
// fresh `licenseID` that the device refers to. The licence's account is the
// backup's until the importer stamps the root account.
QJ4DeviceAndLicense ToVX10QJ4AndQj4License(const kiosk_common::VX8Kiosk& kiosk);

// The platform device of a stored QJ4 device.
vantor::Device ToVantorDevice(const VX10QJ4& device);

// The QJ4 group, without account and policy. An imported group is never the
// default one.
VX10QJ4Group ToVX10Qj4Group(const kiosk_common::VX8Group& group);

// The platform group of a stored QJ4 group.
vantor::Group ToVantorGroup(const VX10QJ4Group& group);

}  // namespace kiosk_v2
