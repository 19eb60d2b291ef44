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
// importer (`LicenseImporter`, whose LicenseDocument puts a licence under the
// root account and CreateQJ4License stores it, built by `NewLicenseImporter`)
// and converts into DeviceRecords<Device, License>. QJ5Device (qj5_device.h)
// is the part of a QJ5 model that both generations share.
//
// ImportInstance: read the record, convert it under the root account, look
// for the device (kSteps.when_present), store its settings (kSteps.policy),
// the device, its licence when it has one, and its platform device, in this
// order. Nothing stored is undone when a later step fails. Built for a
// preview, the importer stops after the lookup and writes nothing. Reading,
// converting and building every document need no store, so the products
// importer has them done ahead of the record's turn (PrepareInstance), and
// the importing thread only sends them; a document that could not be built
// fails its step, at its turn, as it would have then.

#include <fmt/format.h>

#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "common/awss3/client.h"
#include "common/document/codec.h"
#include "common/mongodb/client.h"
#include "errors/error.h"
#include "logger/logger.h"
#include "vx8importer/inventory/products_importer.h"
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

// What of a device's settings is made ahead: its policy's identifier and
// configurations, or the configurations the device owns itself.
template <typename Model>
using SettingsAhead = std::conditional_t<Model::kSteps.policy == DevicePolicy::kInstancePolicy,
                                         InstancePolicyAhead, ConfigurationsAhead>;

// The documents of a device's import, each built ahead of its turn or holding
// why it could not be.
template <typename Model>
struct DeviceDocuments {
  Result<document::Bson> lookup;  // the device's identifying keys
  SettingsAhead<Model> settings;
  Result<document::Bson> device;
  std::optional<Result<document::Bson>> license;  // a model with licences, for a kiosk with licence terms
  Result<document::Bson> platform_device;
};

// A kiosk as read, with what its import writes, converted under the root
// account and encoded, ahead of its turn.
template <typename Model>
struct PreparedKiosk final : vx8importer::PreparedInstance {
  explicit PreparedKiosk(Result<VX8Kiosk> read) : kiosk(std::move(read)) {}
  Result<VX8Kiosk> kiosk;
  // When the kiosk was read:
  std::string device_id;
  std::optional<DeviceDocuments<Model>> documents;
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
        license_importer_(NewLicenseImporterIfAny(mongo)) {}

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
  using Converted = std::invoke_result_t<decltype(&Model::Convert), const VX8Kiosk&>;

  // Reading the kiosk, converting it and building every document its import
  // writes need no store. Touches only what the importer was built with: it
  // may run on another thread.
  Prepared Prepare(const vx8importer::InventoryRecord& record) const override {
    Prepared prepared(NewVX8Kiosk(record));
    if (!prepared.kiosk) return prepared;
    const VX8Kiosk& kiosk = *prepared.kiosk;
    Converted converted = Model::Convert(kiosk);
    Device& device = converted.device;
    device.AccountID = root_account_id_;

    DeviceDocuments<Model> documents;
    documents.lookup = device_repository_.EncodeLookup(device);
    if constexpr (Model::kSteps.policy == DevicePolicy::kDeviceConfigurations) {
      documents.settings = PolicyImporter::PrepareQJ4DeviceConfigurations(kiosk, device.DeviceID, root_account_id_);
    } else {
      documents.settings = PolicyImporter::PrepareInstancePolicy(kiosk, root_account_id_);
      // The device is stored only once its policy is, under this identifier.
      if (documents.settings.policy_id) device.InstancePolicyID = *documents.settings.policy_id;
    }
    documents.device = document::Encode(device);
    if constexpr (StoresLicenses<Model>) {
      if (converted.license) {
        documents.license = Model::LicenseImporter::LicenseDocument(std::move(*converted.license), root_account_id_);
      }
    }
    documents.platform_device = document::Encode(Model::ToVantorDevice(device));
    prepared.device_id = std::move(device.DeviceID);
    prepared.documents = std::move(documents);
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

    const DeviceDocuments<Model>& documents = *prepared.documents;
    const std::string& device_id = prepared.device_id;
    if (device_repository_.Existed(documents.lookup)) return AlreadyPresent(device_id);
    if (pass_ == vx8importer::Pass::kPreview) return vx8importer::RecordOutcome::kImported;

    if (Status configured = ImportConfiguration(kiosk, documents.settings, device_id); !configured) {
      return Fail(configured.error());
    }
    if (Status inserted = device_repository_.InsertOne(documents.device); !inserted) {
      return FailWrap(fmt::format("failed to insert {} instance", kName), inserted.error());
    }
    if constexpr (StoresLicenses<Model>) {
      if (documents.license) {
        if (Status stored = license_importer_->CreateQJ4License(*documents.license); !stored) {
          return FailWrap("failed to insert QJ4 license", stored.error());
        }
      }
    }
    if (Status inserted = vantor_device_repository_.InsertOne(documents.platform_device); !inserted) {
      return FailWrap("failed to insert Vantor device", inserted.error());
    }
    logger::Info(fmt::format("Imported {} instance", kName), {logger::String("instanceID", device_id)});
    return vx8importer::RecordOutcome::kImported;
  }

  static typename detail::LicenseImporterSlot<Model>::type NewLicenseImporterIfAny(const mongodb::Client& mongo) {
    if constexpr (StoresLicenses<Model>) {
      return Model::NewLicenseImporter(mongo);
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
  Status ImportConfiguration(const VX8Kiosk& kiosk, const SettingsAhead<Model>& settings,
                             const std::string& device_id) const {
    if constexpr (Model::kSteps.policy == DevicePolicy::kDeviceConfigurations) {
      if (Status stored = policy_importer_->CreateQJ4InstancePolicy(settings); !stored) {
        return FailWrap("failed to create instance policy", stored.error());
      }
    } else {
      if (Result<std::string> policy_id = policy_importer_->CreateInstancePolicy(kiosk, settings); !policy_id) {
        return FailWrap("failed to create instance policy", policy_id.error());
      }
    }
    logger::Info(fmt::format("Imported {} instance configuration", kName),
                 {logger::String(Model::kModel.configuration_field, device_id)});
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
