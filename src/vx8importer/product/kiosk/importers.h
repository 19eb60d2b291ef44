#pragma once

// The kiosk importers of targets older than 10.0.2508, product types "KIOSK"
// (QJ4Importer) and "QJ5" (QJ5Importer): devices with their policies and
// platform devices, groups (GroupImporter) and vpack files. A device already
// stored under the root account fails its record ("QJ4 instance with device
// ID <id> already exists"). The mechanism is kiosk_common::DeviceImporter;
// what sets the models apart is in device_models.h.

#include <memory>
#include <string>

#include "common/awss3/client.h"
#include "common/mongodb/client.h"
#include "vx8importer/product/kiosk/device_models.h"
#include "vx8importer/product/kiosk_common/device_importer.h"

namespace kiosk {

class QJ4Importer final : public kiosk_common::DeviceImporter<QJ4Model> {
 public:
  using DeviceImporter::DeviceImporter;
};

class QJ5Importer final : public kiosk_common::DeviceImporter<QJ5Model> {
 public:
  using DeviceImporter::DeviceImporter;
};

// Take collection handles only and contact no server; built for a preview,
// they write nothing. The clients must outlive the importers.
std::unique_ptr<QJ4Importer> NewQJ4Importer(std::string root_account_id, const mongodb::Client& mongo,
                                            const awss3::Client& s3,
                                            vx8importer::Pass pass = vx8importer::Pass::kImport);
std::unique_ptr<QJ5Importer> NewQJ5Importer(std::string root_account_id, const mongodb::Client& mongo,
                                            const awss3::Client& s3,
                                            vx8importer::Pass pass = vx8importer::Pass::kImport);

}  // namespace kiosk
