#include "vx8importer/product/kiosk_common/policy_importer.h"

#include <fmt/format.h>

#include <optional>
#include <utility>
#include <vector>

#include "common/document/date_time.h"
#include "vx8importer/product/kiosk_common/uuid_v4.h"

namespace kiosk_common {

// What sets the three kinds of group policy apart.
struct PolicyImporter::GroupPolicyForm {
  bool named_after_group;  // `policyName` the bare group name, else "Policy of Group <name>"
  bool always_windows;     // `kioskOS` "windows", else from the group's product type
  ConfigurationForm configurations;
};

namespace {

constexpr std::string_view kGroup = "group";
constexpr std::string_view kInstance = "instance";

// The policy's operating system for a product type.
std::string KioskOS(std::string_view product_type) {
  // The comparison is exact and case-sensitive; any other product type, "QJ4" included, gives an
  // empty string.
  if (product_type == "QJ5") return "linux";
  if (product_type == "KIOSK") return "windows";
  return "";
}

// The span points into the caller's vector, so the group or kiosk must outlive its use. Absent
// settings and an empty list look the same from here on.
std::span<const VX8KioskSetting> SettingsOf(const std::optional<std::vector<VX8KioskSetting>>& settings) {
  if (!settings) return {};
  return *settings;
}

// Shared by the policy route and the QJ4 device route, so both report a configuration failure in
// the same words with the cause wrapped inside.
errors::Error ConfigurationsFailed(std::string_view subject, const errors::Error& cause) {
  return errors::Wrap(fmt::format("failed to create policy configurations for {}", subject), cause);
}

// A built list's documents.
template <document::Record R>
ConfigurationsAhead Encoded(const std::vector<R>& list) {
  // in_place makes the encoder's outcome the held value, whatever it is. An encoding failure is
  // therefore kept inside a filled result, apart from a list that could not be built.
  return ConfigurationsAhead(std::in_place, document::EncodeAll(list));
}

errors::Error PolicyFailed(std::string_view subject, const errors::Error& cause) {
  return errors::Wrap(fmt::format("failed to create policy for {}", subject), cause);
}

// A configuration list that could not be built.
errors::Error NotBuilt(const errors::Error& cause) { return errors::Wrap("failed to create policy configurations", cause); }

// Stores a configuration list, built and encoded whole, in one insert.
template <document::Record R>
Status StoreList(const ConfigurationsAhead& list, const ConfigurationsRepository<R>& repository) {
  if (!list) return Fail(NotBuilt(list.error()));
  if (Status stored = repository.InsertMany(*list); !stored) {
    return FailWrap("failed to insert policy configurations", stored.error());
  }
  return {};
}

// The settings read as configurations of the policy `policy_id`.
ConfigurationsAhead DecodedConfigurations(std::span<const VX8KioskSetting> settings, std::string_view account_id,
                                          std::string_view policy_id) {
  // Reading comes first because it can fail; the policy and account identifiers are added to
  // settings that have all been decoded.
  Result<std::vector<SettingConfiguration>> read = ReadSettingConfigurations(settings);
  if (!read) return Fail(read.error());
  return Encoded(NewPolicyConfigurations(std::move(*read), account_id, policy_id));
}

ConfigurationsAhead QJ4Configurations(std::span<const VX8KioskSetting> settings, std::string_view vpack_version,
                                      std::string_view account_id, std::string_view owner_id, QJ4Owner owner_type) {
  Result<std::vector<QJ4PolicyConfiguration>> list =
      NewQJ4PolicyConfigurations(settings, vpack_version, account_id, owner_id, owner_type);
  if (!list) return Fail(list.error());
  return Encoded(*list);
}

}  // namespace

PolicyImporter::PolicyImporter(PolicyRepository policy_repository,
                               PolicyConfigurationsRepository configurations_repository,
                               QJ4PolicyConfigurationsRepository qj4_configurations_repository)
    : policy_repository_(std::move(policy_repository)),
      configurations_repository_(std::move(configurations_repository)),
      qj4_configurations_repository_(std::move(qj4_configurations_repository)) {}

PolicyAhead PolicyImporter::PrepareQJ5GroupPolicy(const VX8Group& group, std::string_view root_account_id) {
  static constexpr GroupPolicyForm kQJ5Group{
      .named_after_group = false, .always_windows = false, .configurations = ConfigurationForm::kDecoded};
  return PrepareGroupPolicyIn(kQJ5Group, group, root_account_id);
}

PolicyAhead PolicyImporter::PrepareQJ4GroupPolicy(const VX8Group& group, std::string_view root_account_id) {
  static constexpr GroupPolicyForm kQJ4Group{
      .named_after_group = false, .always_windows = true, .configurations = ConfigurationForm::kUndecoded};
  return PrepareGroupPolicyIn(kQJ4Group, group, root_account_id);
}

PolicyAhead PolicyImporter::PrepareGroupPolicy(const VX8Group& group, std::string_view root_account_id) {
  static constexpr GroupPolicyForm kFirstGenerationGroup{
      .named_after_group = true, .always_windows = false, .configurations = ConfigurationForm::kDecoded};
  return PrepareGroupPolicyIn(kFirstGenerationGroup, group, root_account_id);
}

PolicyAhead PolicyImporter::PrepareGroupPolicyIn(const GroupPolicyForm& form, const VX8Group& group,
                                                 std::string_view root_account_id) {
  std::string description = fmt::format("Policy of Group {}", group.Name);
  Policy attributes{
      .PolicyName = form.named_after_group ? group.Name : description,
      .Description = description,
      .VpackVersion = group.ProductVersion,
      .AccountID = std::string(root_account_id),
      .IsDefault = false,
      .CreatedAt = group.LastUpdate,
      .LastModified = group.LastUpdate,
      .Type = kGroupPolicyType,
      .KioskOS = form.always_windows ? KioskOS("KIOSK") : KioskOS(group.ProductType),
  };
  Result<std::string> policy_id = NewUUIDv4();
  Result<document::Bson> policy = PolicyRepository::Encode(attributes, policy_id);
  PolicyAhead ahead{.policy_id = std::move(policy_id),
                    .policy = std::move(policy),
                    .configurations = {},
                    .undecoded = form.configurations == ConfigurationForm::kUndecoded};
  if (!ahead.policy_id) return ahead;
  const std::span<const VX8KioskSetting> settings = SettingsOf(group.Settings);
  const std::string& id = *ahead.policy_id;
  ahead.configurations = ahead.undecoded
                             ? QJ4Configurations(settings, attributes.VpackVersion, root_account_id, id, QJ4Owner::kPolicy)
                             : DecodedConfigurations(settings, root_account_id, id);
  return ahead;
}

Result<std::string> PolicyImporter::CreateGroupPolicy(const PolicyAhead& ahead) const {
  return StorePolicy(ahead, kGroup);
}

PolicyAhead PolicyImporter::PrepareInstancePolicy(const VX8Kiosk& kiosk, std::string_view root_account_id) {
  std::string name = fmt::format("Instance Policy for Instance ID: {}", kiosk.DeploymentID);
  const std::int64_t created_at = document::DateTime::Now().UnixMilli();
  Policy attributes{
      .PolicyName = name,
      .Description = name,
      .VpackVersion = kiosk.Version,
      .AccountID = std::string(root_account_id),
      .IsDefault = false,
      .CreatedAt = created_at,
      .LastModified = document::DateTime::Now().UnixMilli(),
      .Type = kInstancePolicyType,
      .KioskOS = KioskOS(kiosk.ProductType),
  };
  Result<std::string> policy_id = NewUUIDv4();
  Result<document::Bson> policy = PolicyRepository::Encode(std::move(attributes), policy_id);
  PolicyAhead ahead{.policy_id = std::move(policy_id), .policy = std::move(policy), .configurations = {}};
  if (ahead.policy_id) {
    ahead.configurations = DecodedConfigurations(SettingsOf(kiosk.Settings), root_account_id, *ahead.policy_id);
  }
  return ahead;
}

// Here the owner is the device itself, so no policy identifier is made. The version comes from the
// kiosk's VpackVersion, while the device policy uses its Version.
ConfigurationsAhead PolicyImporter::PrepareQJ4DeviceConfigurations(const VX8Kiosk& kiosk, std::string_view device_id,
                                                                   std::string_view root_account_id) {
  return QJ4Configurations(SettingsOf(kiosk.Settings), kiosk.VpackVersion, root_account_id, device_id,
                           QJ4Owner::kDevice);
}

Result<std::string> PolicyImporter::CreateInstancePolicy(const PolicyAhead& ahead) const {
  return StorePolicy(ahead, kInstance);
}

// Wraps the error as CreatePolicy does for the subject "instance", so a device failure reads alike
// with or without a policy.
Status PolicyImporter::CreateQJ4InstancePolicy(const ConfigurationsAhead& configurations) const {
  if (Status stored = StoreList(configurations, qj4_configurations_repository_); !stored) {
    return Fail(ConfigurationsFailed(kInstance, stored.error()));
  }
  return {};
}

Status PolicyImporter::CheckAhead(const PolicyAhead& ahead) {
  if (!ahead.policy) return Fail(PolicyFailed(kInstance, ahead.policy.error()));
  if (!ahead.configurations) return Fail(ConfigurationsFailed(kInstance, NotBuilt(ahead.configurations.error())));
  return {};
}

Status PolicyImporter::CheckAhead(const ConfigurationsAhead& configurations) {
  if (!configurations) return Fail(ConfigurationsFailed(kInstance, NotBuilt(configurations.error())));
  return {};
}

Result<std::string> PolicyImporter::StorePolicy(const PolicyAhead& ahead, std::string_view subject) const {
  if (Status stored = policy_repository_.Insert(ahead.policy); !stored) {
    return Fail(PolicyFailed(subject, stored.error()));
  }
  const Status configured = ahead.undecoded ? StoreList(ahead.configurations, qj4_configurations_repository_)
                                            : StoreList(ahead.configurations, configurations_repository_);
  if (!configured) return Fail(ConfigurationsFailed(subject, configured.error()));
  return *ahead.policy_id;
}

std::shared_ptr<const PolicyImporter> NewPolicyImporter(const mongodb::Client& client) {
  if (client.get() == nullptr) return nullptr;
  return std::make_shared<const PolicyImporter>(NewPolicyRepository(client),
                                                NewPolicyConfigurationsRepository(client),
                                                NewQJ4PolicyConfigurationsRepository(client));
}

}  // namespace kiosk_common
