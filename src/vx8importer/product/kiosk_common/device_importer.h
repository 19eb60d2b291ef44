#pragma once

// The kiosk importers' one mechanism: a ProductImporter for one kiosk model
// of one target generation, described by its DeviceForm (device_model.h),
// with its groups handed to the generation's group importer.
//
// A device record: the first phase reads it, converts it under the root
// account and builds every document its import writes (the lookup of the
// device, its settings, the device, its licence when the form has a licence
// collection and the kiosk licence terms, its platform device). The second
// looks for the device (the form's `when_present`), then stores its settings
// (the form's `policy`), the device, its licence and its platform device, in
// this order. Nothing stored is undone when a later step fails; a document
// that could not be built fails its step, at its turn. A preview stops after
// the lookup and writes nothing.
//
// A group record: the first phase reads it; the second logs its start and
// hands it to the path its generation's routes give it (group_import.h).
//
// With a journal of the records in flight (records_in_flight.h), a device's
// or group's documents are noted there by their keys before its first write
// and the record finished after its last, so a run that dies between the
// steps leaves the next run what to remove.

#include <fmt/format.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "common/awss3/client.h"
#include "common/document/codec.h"
#include "common/mongodb/client.h"
#include "common/mongodb/handles.h"
#include "common/mongodb/logged_insert.h"
#include "errors/error.h"
#include "logger/logger.h"
#include "vx8importer/inventory/product_importer.h"
#include "vx8importer/inventory/records_in_flight.h"
#include "vx8importer/product/kiosk_common/backup_records.h"
#include "vx8importer/product/kiosk_common/device_model.h"
#include "vx8importer/product/kiosk_common/errors.h"
#include "vx8importer/product/kiosk_common/group_import.h"
#include "vx8importer/product/kiosk_common/kiosk_repository.h"
#include "vx8importer/product/kiosk_common/policy_importer.h"
#include "vx8importer/product/vantor/device_repository.h"
#include "vx8importer/product/vpack/vpack_importer.h"

namespace kiosk_common {

// What of a device's settings is made ahead: its policy and the policy's
// configurations (DevicePolicy::kInstancePolicy), or the configurations the
// device owns itself (kDeviceConfigurations).
using SettingsAhead = std::variant<PolicyAhead, ConfigurationsAhead>;

// The documents of a device's import, each built ahead of its turn or holding
// why it could not be.
struct DeviceDocuments {
  Result<document::Bson> lookup;  // the device's identifying keys
  SettingsAhead settings;
  Result<document::Bson> device;
  std::optional<Result<document::Bson>> license;  // a form with licences, for a kiosk with licence terms
  Result<document::Bson> platform_device;
  Result<document::Bson> platform_device_keys;  // the platform device's account and `deviceID`
};

// A kiosk as read, with what its import writes, converted under the root
// account and encoded.
struct PreparedKioskDevice {
  Result<VX8Kiosk> kiosk;
  // When the kiosk was read:
  std::string device_id;
  std::optional<DeviceDocuments> documents;
};

// A group as read, with the documents its import writes, when a route takes
// its product type.
struct PreparedKioskGroup {
  Result<VX8Group> group;
  std::optional<PreparedGroupPath> path;  // when the group was read
};

// Where a form's documents go, for the list of them.
struct KioskCollections {
  const char* device;
  const char* license;  // null for a form without licence documents
};

struct PreparedKioskRecord final : vx8importer::PreparedRecord {
  PreparedKioskRecord(KioskCollections where, PreparedKioskDevice prepared)
      : collections(where), record(std::move(prepared)) {}
  PreparedKioskRecord(KioskCollections where, PreparedKioskGroup prepared)
      : collections(where), record(std::move(prepared)) {}

  // A device's lookup, its policy's and that policy's configurations (or the
  // configurations it owns), its insert, its licence's and its platform
  // device's; a group's lookup, its policy's and that policy's
  // configurations, its insert and its platform group's.
  std::vector<vx8importer::PreparedDocument> Documents() const override;

  KioskCollections collections;
  std::variant<PreparedKioskDevice, PreparedKioskGroup> record;
};

// The platform device's identifying keys.
Result<document::Bson> PlatformDeviceKeys(const vantor::Device& device);

// Every document the import of `record` (read and built) may leave, under
// `root_account_id`, by its keys. A device's: its policy and the policy's
// configurations, or the configurations it owns; the device; its licence;
// its platform device. A group's: its policy and the policy's
// configurations; the group; its platform group. Keys that could not be
// built are left out: their step fails before its write.
std::vector<vx8importer::KeyedDocument> KeysLeftBy(const PreparedKioskRecord& record,
                                                   std::string_view root_account_id);

template <document::Record Device>
class DeviceImporter final : public vx8importer::TwoPhaseImporter<PreparedKioskRecord> {
 public:
  // Takes collection handles only and contacts no server. The form and the
  // clients must outlive the importer. Built on a client without connection,
  // it refuses every record (ErrNoDatabase); vpack uploads need no database.
  // The journal, when given, must outlive the importer.
  DeviceImporter(const DeviceForm<Device>& form, std::string root_account_id, const mongodb::Client& mongo,
                 const awss3::Client& s3, vx8importer::Pass pass = vx8importer::Pass::kImport,
                 vx8importer::RecordsInFlight* records_in_flight = nullptr)
      : TwoPhaseImporter(pass),
        form_(form),
        records_in_flight_(records_in_flight),
        root_account_id_(std::move(root_account_id)),
        policy_importer_(NewPolicyImporter(mongo)),
        device_repository_(NewKioskRepository(mongo, form.repository)),
        vantor_device_repository_(vantor::NewDeviceRepository(mongo)),
        group_importer_(std::string(form.model.product_type), form.group_routes, root_account_id_, mongo,
                        policy_importer_),
        vpack_importer_(s3, form.model.vpack, pass),
        licenses_(form.license ? mongo.Collection(kPolicyDatabase, form.license->collection)
                               : mongodb::CollectionHandle()) {}

  // The form this importer imports.
  const DeviceForm<Device>& form() const { return form_; }

  // The model's subfolder of the backup's vpack folder.
  Result<vx8importer::VpackOutcome> ImportVpack(const std::string& folder,
                                                vx8importer::ProgressMeter& progress) override {
    return vpack_importer_.ImportVpack(folder, progress);
  }

 private:
  using RecordOutcome = vx8importer::RecordOutcome;

  // Whether the device document refers to a policy of its own: the forms
  // with DevicePolicy::kInstancePolicy are those of such documents.
  static constexpr bool kRefersToPolicy = requires(Device device) { device.InstancePolicyID = std::string(); };

  PreparedKioskRecord PrepareRecord(vx8importer::RecordKind kind,
                                    const vx8importer::InventoryRecord& record) const override {
    const KioskCollections collections{form_.repository.collection,
                                       form_.license ? form_.license->collection : nullptr};
    if (kind == vx8importer::RecordKind::kGroup) {
      PreparedKioskGroup group{.group = NewVX8Group(record), .path = std::nullopt};
      if (!group.group) {
        group.group = FailWrap("failed to create VX8Group", group.group.error());
      } else {
        group.path = group_importer_.Prepare(*group.group);
      }
      return PreparedKioskRecord(collections, std::move(group));
    }
    return PreparedKioskRecord(collections, PrepareDevice(record));
  }

  // Reading the kiosk, converting it and building every document its import
  // writes need no store. Touches only what the importer was built with.
  PreparedKioskDevice PrepareDevice(const vx8importer::InventoryRecord& record) const {
    PreparedKioskDevice prepared{.kiosk = NewVX8Kiosk(record)};
    if (!prepared.kiosk) return prepared;
    const VX8Kiosk& kiosk = *prepared.kiosk;
    ConvertedDevice<Device> converted = form_.convert(kiosk, root_account_id_);
    Device& device = converted.device;
    device.AccountID = root_account_id_;

    DeviceDocuments documents{.lookup = device_repository_.EncodeLookup(device)};
    if (form_.policy == DevicePolicy::kDeviceConfigurations) {
      documents.settings = PolicyImporter::PrepareQJ4DeviceConfigurations(kiosk, device.DeviceID, root_account_id_);
    } else {
      PolicyAhead policy = PolicyImporter::PrepareInstancePolicy(kiosk, root_account_id_);
      // The device is stored only once its policy is, under this identifier.
      if constexpr (kRefersToPolicy) {
        if (policy.policy_id) device.InstancePolicyID = *policy.policy_id;
      }
      documents.settings = std::move(policy);
    }
    documents.device = document::Encode(device);
    documents.license = std::move(converted.license);
    const vantor::Device platform_device = form_.to_vantor_device(device);
    documents.platform_device = document::Encode(platform_device);
    documents.platform_device_keys = PlatformDeviceKeys(platform_device);
    prepared.device_id = std::move(device.DeviceID);
    prepared.documents = std::move(documents);
    return prepared;
  }

  // A record that could not be read fails with the reader's error, before
  // anything is logged.
  Result<RecordOutcome> Check(const PreparedKioskRecord& prepared) const override {
    if (!policy_importer_) return Fail(ErrNoDatabase);
    if (const auto* group = std::get_if<PreparedKioskGroup>(&prepared.record)) {
      if (!group->group) return Fail(group->group.error());
      logger::Info("Start Importing group", {logger::String("productType", form_.model.product_type),
                                             logger::String("groupName", group->group->Name)});
      return group_importer_.Check(group->path);
    }
    const auto& device = std::get<PreparedKioskDevice>(prepared.record);
    if (!device.kiosk) return Fail(device.kiosk.error());
    logger::Info(fmt::format("Start Importing {} instance", form_.model.name),
                 {logger::String("deploymentID", device.kiosk->DeploymentID)});
    if (device_repository_.Existed(device.documents->lookup)) return AlreadyPresent(device.device_id);
    return RecordOutcome::kImported;
  }

  // A record's writes, between its note in the journal and the note that it
  // finished: a record that fails or dies part-way stays unfinished there.
  Result<RecordOutcome> Send(PreparedKioskRecord& prepared) override {
    std::optional<std::uint64_t> in_flight;
    if (records_in_flight_ != nullptr) {
      const std::vector<vx8importer::KeyedDocument> keys = KeysLeftBy(prepared, root_account_id_);
      if (!keys.empty()) {
        Result<std::uint64_t> begun = records_in_flight_->Begin(keys);
        if (!begun) return Fail(begun.error());
        in_flight = *begun;
      }
    }
    const auto* group = std::get_if<PreparedKioskGroup>(&prepared.record);
    Result<RecordOutcome> sent = group != nullptr ? group_importer_.Send(*group->group, *group->path)
                                                  : SendDevice(std::get<PreparedKioskDevice>(prepared.record));
    // Stored completely: a journal that cannot say so only makes the next
    // run import the record afresh.
    if (sent && in_flight) {
      if (Status finished = records_in_flight_->Finish(*in_flight); !finished) {
        logger::Warn("Failed to note an imported record in the records journal", {logger::Err(finished.error())});
      }
    }
    return sent;
  }

  Result<RecordOutcome> SendDevice(const PreparedKioskDevice& device) const {
    const DeviceDocuments& documents = *device.documents;
    const std::string_view name = form_.model.name;
    if (Status configured = ImportConfiguration(documents.settings, device.device_id); !configured) {
      return Fail(configured.error());
    }
    if (Status inserted = device_repository_.InsertOne(documents.device); !inserted) {
      return FailWrap(fmt::format("failed to insert {} instance", name), inserted.error());
    }
    if (documents.license) {
      if (Status stored = mongodb::InsertOneLogged(licenses_.get(), *documents.license, form_.license->insert_failed);
          !stored) {
        return FailWrap(fmt::format("failed to insert {} license", name),
                        errors::Wrap(fmt::format("failed to insert {} license document", name), stored.error()));
      }
    }
    if (Status inserted = vantor_device_repository_.InsertOne(documents.platform_device); !inserted) {
      return FailWrap("failed to insert Vantor device", inserted.error());
    }
    logger::Info(fmt::format("Imported {} instance", name), {logger::String("instanceID", device.device_id)});
    return RecordOutcome::kImported;
  }

  // A device whose settings could not be read fails its policy step, as
  // Send would, without the policy written first.
  Result<RecordOutcome> Preview(const PreparedKioskRecord& prepared) const override {
    const auto* device = std::get_if<PreparedKioskDevice>(&prepared.record);
    if (device == nullptr) return RecordOutcome::kImported;
    const Status ahead =
        std::visit([](const auto& settings) { return PolicyImporter::CheckAhead(settings); }, device->documents->settings);
    if (!ahead) return FailWrap("failed to create instance policy", ahead.error());
    return RecordOutcome::kImported;
  }

  // A preview's second record of a device or group that the one before it
  // would have stored meets it as the real run would.
  Result<RecordOutcome> AlreadyWritten(const PreparedKioskRecord& prepared) const override {
    if (const auto* group = std::get_if<PreparedKioskGroup>(&prepared.record)) {
      return Fail(GroupAlreadyExists(group->path->documents.group_id));
    }
    return AlreadyPresent(std::get<PreparedKioskDevice>(prepared.record).device_id);
  }

  Result<RecordOutcome> AlreadyPresent(const std::string& device_id) const {
    if (form_.when_present == WhenPresent::kSkipWithWarning) {
      logger::Warn(fmt::format("{} instance with device ID already exists", form_.model.name),
                   {logger::String("deviceID", device_id)});
      return RecordOutcome::kSkippedAsPresent;
    }
    return Fail(errors::Error(fmt::format("{} instance with device ID {} already exists", form_.model.name, device_id),
                              errors::Kind::kAlreadyExists));
  }

  // Stores the device's settings where the form keeps them.
  Status ImportConfiguration(const SettingsAhead& settings, const std::string& device_id) const {
    if (const auto* configurations = std::get_if<ConfigurationsAhead>(&settings)) {
      if (Status stored = policy_importer_->CreateQJ4InstancePolicy(*configurations); !stored) {
        return FailWrap("failed to create instance policy", stored.error());
      }
    } else if (Result<std::string> policy_id = policy_importer_->CreateInstancePolicy(std::get<PolicyAhead>(settings));
               !policy_id) {
      return FailWrap("failed to create instance policy", policy_id.error());
    }
    logger::Info(fmt::format("Imported {} instance configuration", form_.model.name),
                 {logger::String(form_.model.configuration_field, device_id)});
    return {};
  }

  const DeviceForm<Device>& form_;
  vx8importer::RecordsInFlight* records_in_flight_;  // none: nothing noted
  std::string root_account_id_;
  std::shared_ptr<const PolicyImporter> policy_importer_;
  KioskRepository<Device> device_repository_;
  vantor::DeviceRepository vantor_device_repository_;
  GroupImporter group_importer_;
  vpack::VpackImporter vpack_importer_;
  mongodb::CollectionHandle licenses_;  // a form with licence documents
};

// The importer of the described devices. Takes collection handles only and
// contacts no server; built for a preview, it writes nothing. The form and
// the clients must outlive the importer.
template <document::Record Device>
std::unique_ptr<DeviceImporter<Device>> NewDeviceImporter(const DeviceForm<Device>& form,
                                                          std::string root_account_id, const mongodb::Client& mongo,
                                                          const awss3::Client& s3,
                                                          vx8importer::Pass pass = vx8importer::Pass::kImport,
                                                          vx8importer::RecordsInFlight* records_in_flight = nullptr) {
  return std::make_unique<DeviceImporter<Device>>(form, std::move(root_account_id), mongo, s3, pass,
                                                  records_in_flight);
}

}  // namespace kiosk_common
