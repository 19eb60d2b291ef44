#pragma once

// The conversions of targets older than 10.0.2508: the QJ4 device in its
// older form, the one group form of both models, and the platform device of a
// stored QJ4 device. The QJ5 device and its platform device are the same as
// for current targets (kiosk_common/conversions.h). They read and write
// nothing; the importers stamp the root account and the policy afterwards.

#include "vx8importer/product/kiosk_common/conversions.h"
#include "vx8importer/product/kiosk_common/vx10_qj5_group.h"
#include "vx8importer/product/kiosk_common/vx8_group.h"
#include "vx8importer/product/kiosk_common/vx8_kiosk.h"
#include "vx8importer/product/kiosk/vx10_qj4.h"
#include "vx8importer/product/vantor/device.h"

namespace kiosk {

// Older targets keep the groups of both models in the QJ5 group's form.
using VX10Group = kiosk_common::VX10QJ5Group;

// The QJ4 device, without account and instance policy. Of the kiosk's
// licence only the expiry is kept, in the embedded licence; no licence
// document is made.
VX10QJ4 ToVX10QJ4(const kiosk_common::VX8Kiosk& kiosk);

// The group, its product type copied whatever the model.
inline VX10Group ToVX10Group(const kiosk_common::VX8Group& group) { return kiosk_common::ToVX10Qj5Group(group); }

// The platform device of a stored QJ4 device: type "kiosk", product type
// "KIOSK", no licence identifier.
vantor::Device ToVantorDevice(const VX10QJ4& device);

}  // namespace kiosk
