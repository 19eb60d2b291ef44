#pragma once

// The kiosk device importers' one mechanism: a ProductImporter for one kiosk
// model of one target generation, described by a Model type:
//
//   struct QJ4Model {
//     using Device = VX10QJ4;                            // the stored device document
//     using GroupImporter = kiosk::GroupImporter;        // the generation's group importer
//     static constexpr const KioskModel& kModel = kQJ4Model;   // names, product type, vpack
//     static constexpr DeviceSteps kSteps{DevicePolicy::kInstancePolicy, WhenPresent::kFail};
//     static constexpr const auto& kRepository = kQJ4Repository;   // its collection
//     static constexpr auto NewGroupImporter = &kiosk::NewGroupImporter;
//     static DeviceRecords<VX10QJ4> Convert(const VX8Kiosk& kiosk);
//     static vantor::Device ToVantorDevice(const VX10QJ4& stored);
//   };
//
// A model whose devices come with a licence document also names its licence
// importer (`LicenseImporter`, whose CreateQJ4License stores a licence under
// the root account, built by `NewLicenseImporter`) and converts into
// DeviceRecords<Device, License>. QJ5Device (qj5_device.h) is the part of a
// QJ5 model that both generations share.
//
// ImportInstance: read the record, convert it under the root account, look
// for the device (kSteps.when_present), store its settings (kSteps.policy),
// the device, its licence when it has one, and its platform device, in this
// order. Nothing stored is undone when a later step fails. Built for a
// preview, the importer stops after the lookup and writes nothing. Reading,
// converting and reading the settings of an instance policy need no store,
// so the products importer has them done ahead of the record's turn
// (PrepareInstance); a setting that cannot be read still fails the record
// once its policy is stored.

#include <fmt/format.h>

#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "common/awss3/client.h"
#include "common/mongodb/client.h"
#include "errors/error.h"
#include "logger/logger.h"
#include "vx8importer/inventory/product_importer.h"
#include "vx8importer/product/kiosk_common/backup_records.h"
#include "vx8importer/product/kiosk_common/device_model.h"
#include "vx8importer/product/kiosk_common/errors.h"
#include "vx8importer/product/kiosk_common/kiosk_repository.h"
#include "vx8importer/product/kiosk_common/policy_importer.h"
#include "vx8importer/product/vantor/device_repository.h"
#include "vx8importer/product/vpack/vpack_importer.h"

namespace kiosk_common {

// What a conversion of a backup kiosk gives: the device and, for a model
// whose devices have licence documents, the licence when the kiosk has one.
template <typename Device, typename License = void>
struct DeviceRecords {
  Device device;
  std::optional<License> license;
};
template <typename Device>
struct DeviceRecords<Device, void> {
  Device device;
};

template <typename Model>
concept StoresLicenses = requires { typename Model::LicenseImporter; };

namespace detail {

template <typename Model>
struct LicenseImporterSlot {
  using type = std::monostate;
};
template <StoresLicenses Model>
struct LicenseImporterSlot<Model> {
  using type = std::unique_ptr<const typename Model::LicenseImporter>;
};

}  // namespace detail

// A kiosk as read and converted under the root account, ahead of its turn.
template <typename Model>
struct PreparedKiosk final : vx8importer::PreparedInstance {
  using Converted = std::invoke_result_t<decltype(&Model::Convert), const VX8Kiosk&>;

  explicit PreparedKiosk(Result<VX8Kiosk> read) : kiosk(std::move(read)) {}
  Result<VX8Kiosk> kiosk;
  std::optional<Converted> converted;  // when the kiosk was read
  // When the kiosk was read and its model keeps its settings in an instance
  // policy: those settings read as configurations.
  std::optional<InstanceConfigurations> configurations;
};

template <typename Model>
class DeviceImporter : public vx8importer::PreparingImporter<PreparedKiosk<Model>> {
 public:
  using Device = typename Model::Device;
  using GroupImporter = typename Model::GroupImporter;

  // Takes collection handles only and contacts no server. The clients must
  // outlive the importer. Built on a client without connection, it refuses
  // every record (ErrNoDatabase); vpack uploads need no database.
  DeviceImporter(std::string root_account_id, const mongodb::Client& mongo, const awss3::Client& s3,
                 vx8importer::Pass pass = vx8importer::Pass::kImport)
      : pass_(pass),
        root_account_id_(std::move(root_account_id)),
        policy_importer_(NewPolicyImporter(root_account_id_, mongo)),
        device_repository_(NewKioskRepository(mongo, Model::kRepository)),
        vantor_device_repository_(vantor::NewDeviceRepository(mongo)),
        group_importer_(Model::NewGroupImporter(std::string(Model::kModel.product_type), root_account_id_, mongo,
                                                policy_importer_, pass)),
        vpack_importer_(s3, Model::kModel.vpack, pass),
        license_importer_(NewLicenseImporterIfAny(root_account_id_, mongo)) {}

  // One record of "group.json", handed to the group importer as it is.
  Result<vx8importer::RecordOutcome> ImportGroup(const vx8importer::InventoryRecord& record) override {
    if (!group_importer_) return Fail(ErrNoDatabase);
    return group_importer_->ImportGroup(record);
  }

  // The model's subfolder of the backup's vpack folder.
  Result<vx8importer::VpackOutcome> ImportVpack(const std::string& folder,
                                                vx8importer::ProgressMeter& progress) override {
    return vpack_importer_.ImportVpack(folder, progress);
  }

 private:
  static constexpr std::string_view kName = Model::kModel.name;

  using Prepared = PreparedKiosk<Model>;
  using Converted = typename Prepared::Converted;

  // Reading the kiosk, converting it and reading its instance policy's
  // settings need no store. Touches only what the importer was built with:
  // it may run on another thread.
  Prepared Prepare(const vx8importer::InventoryRecord& record) const override {
    Prepared prepared(NewVX8Kiosk(record));
    if (prepared.kiosk) {
      prepared.converted = Model::Convert(*prepared.kiosk);
      prepared.converted->device.AccountID = root_account_id_;
      if constexpr (Model::kSteps.policy == DevicePolicy::kInstancePolicy) {
        prepared.configurations = ReadInstanceConfigurations(*prepared.kiosk);
      }
    }
    return prepared;
  }

  // A record that could not be read fails with the reader's error, before
  // anything is logged.
  Result<vx8importer::RecordOutcome> Import(Prepared& prepared) override {
    if (!policy_importer_) return Fail(ErrNoDatabase);
    if (!prepared.kiosk) return Fail(prepared.kiosk.error());
    const VX8Kiosk& kiosk = *prepared.kiosk;
    logger::Info(fmt::format("Start Importing {} instance", kName),
                 {logger::String("deploymentID", kiosk.DeploymentID)});

    Converted& converted = *prepared.converted;
    Device& device = converted.device;
    if (device_repository_.Existed(device)) return AlreadyPresent(device.DeviceID);
    if (pass_ == vx8importer::Pass::kPreview) return vx8importer::RecordOutcome::kImported;

    if (Status configured = ImportConfiguration(prepared); !configured) return Fail(configured.error());
    if (Status inserted = device_repository_.InsertOne(device); !inserted) {
      return FailWrap(fmt::format("failed to insert {} instance", kName), inserted.error());
    }
    if constexpr (StoresLicenses<Model>) {
      if (converted.license) {
        if (Status stored = license_importer_->CreateQJ4License(*converted.license); !stored) {
          return FailWrap("failed to insert QJ4 license", stored.error());
        }
      }
    }
    if (Status inserted = vantor_device_repository_.InsertOne(Model::ToVantorDevice(device)); !inserted) {
      return FailWrap("failed to insert Vantor device", inserted.error());
    }
    logger::Info(fmt::format("Imported {} instance", kName), {logger::String("instanceID", device.DeviceID)});
    return vx8importer::RecordOutcome::kImported;
  }

  static typename detail::LicenseImporterSlot<Model>::type NewLicenseImporterIfAny(const std::string& root_account_id,
                                                                                   const mongodb::Client& mongo) {
    if constexpr (StoresLicenses<Model>) {
      return Model::NewLicenseImporter(root_account_id, mongo);
    } else {
      return {};
    }
  }

  Result<vx8importer::RecordOutcome> AlreadyPresent(const std::string& device_id) const {
    if constexpr (Model::kSteps.when_present == WhenPresent::kSkipWithWarning) {
      logger::Warn(fmt::format("{} instance with device ID already exists", kName),
                   {logger::String("deviceID", device_id)});
      return vx8importer::RecordOutcome::kSkippedAsPresent;
    } else {
      return Fail(errors::Error(fmt::format("{} instance with device ID {} already exists", kName, device_id),
                                errors::Kind::kAlreadyExists));
    }
  }

  // Stores the device's settings where the model keeps them.
  Status ImportConfiguration(Prepared& prepared) const {
    const VX8Kiosk& kiosk = *prepared.kiosk;
    Device& device = prepared.converted->device;
    if constexpr (Model::kSteps.policy == DevicePolicy::kDeviceConfigurations) {
      if (Status stored = policy_importer_->CreateQJ4InstancePolicy(kiosk, device.DeviceID); !stored) {
        return FailWrap("failed to create instance policy", stored.error());
      }
    } else {
      Result<std::string> policy_id =
          policy_importer_->CreateInstancePolicy(kiosk, std::move(*prepared.configurations));
      if (!policy_id) return FailWrap("failed to create instance policy", policy_id.error());
      device.InstancePolicyID = std::move(*policy_id);
    }
    logger::Info(fmt::format("Imported {} instance configuration", kName),
                 {logger::String(Model::kModel.configuration_field, device.DeviceID)});
    return {};
  }

  vx8importer::Pass pass_;
  std::string root_account_id_;
  std::shared_ptr<const PolicyImporter> policy_importer_;
  KioskRepository<Device> device_repository_;
  vantor::DeviceRepository vantor_device_repository_;
  std::unique_ptr<const GroupImporter> group_importer_;
  vpack::VpackImporter vpack_importer_;
  typename detail::LicenseImporterSlot<Model>::type license_importer_;
};

}  // namespace kiosk_common
