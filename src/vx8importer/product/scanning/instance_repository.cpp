/*
 * Builds and sends the upserts of the `instance` collection. Two key lists are worked out at
 * compile time, one with `policyId` and one without, and the flag taken from the service variant
 * picks the list in `Encode`. The same flag picks the type `UpsertOne` reads back, so what is
 * written and what is read stay in step.
 */
#include "vx8importer/product/scanning/instance_repository.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "common/document/key_list.h"
#include "common/mongodb/keyed_update.h"

namespace scanning {
namespace {

constexpr auto kByAccountAndDeployment = document::Keys<Vx10Instance>("accountId", "deploymentId");

// Core's keys: every key of a Core instance as it is read back.
constexpr std::array<std::string_view, 23> kImportedKeyNames{
    "_id", "accountId", "deploymentId", "groupId", "licenseId", "enrolledAt", "lastSeen", "lastSyncSettings",
    "lastReported", "name", "url", "version", "vpackVersion", "policyVpackVersion", "platform", "remoteIp", "status",
    "healthStatus", "settings", "statusMessages", "vpackEnabled", "vpackReceived", "inheritFromPolicy"};

// `names` with `key` after `after`.
template <std::size_t N>
consteval std::array<std::string_view, N + 1> WithKeyAfter(const std::array<std::string_view, N>& names,
                                                           std::string_view after, std::string_view key) {
  // `after` must occur in `names` exactly once: the result has room for one extra name, a second
  // match would run past its end and stop compilation, and no match would leave an empty last
  // name.
  std::array<std::string_view, N + 1> with{};
  std::size_t out = 0;
  for (std::string_view name : names) {
    with[out++] = name;
    // With "licenseId" at index 4 of the 23 names, "policyId" lands at index 5 and the later names
    // move up by one, giving 24.
    if (name == after) with[out++] = key;
  }
  return with;
}

// `Keys` takes each name as its own argument, so the index pack spreads the array out.
template <std::size_t N, std::size_t... I>
consteval auto InstanceKeys(const std::array<std::string_view, N>& names, std::index_sequence<I...>) {
  return document::Keys<Vx10Instance>(names[I]...);
}
template <std::size_t N>
consteval auto InstanceKeys(const std::array<std::string_view, N>& names) {
  return InstanceKeys(names, std::make_index_sequence<N>());
}

constexpr auto kImportedKeys = InstanceKeys(kImportedKeyNames);
// The same keys with the instance's own policy after its licence.
constexpr auto kImportedKeysWithPolicy = InstanceKeys(WithKeyAfter(kImportedKeyNames, "licenseId", "policyId"));

}  // namespace

InstanceRepository NewInstanceRepository(const mongodb::Client& client, const ServiceVariant& variant) {
  return InstanceRepository(client.Collection(std::string(variant.database), "instance"),
                            variant.instance_owns_policy);
}

mongodb::EncodedUpdate InstanceRepository::Encode(const Vx10Instance& instance) const {
  if (writes_policy_id_) return mongodb::EncodeUpdate(instance, kByAccountAndDeployment, kImportedKeysWithPolicy);
  return mongodb::EncodeUpdate(instance, kByAccountAndDeployment, kImportedKeys);
}

Result<Vx10Instance> InstanceRepository::UpsertOne(const mongodb::EncodedUpdate& encoded) const {
  using mongodb::IfNoMatch;
  if (writes_policy_id_) return mongodb::SendUpdateAndRead<Vx10Instance>(coll_.get(), encoded, IfNoMatch::kInsert);
  // Without an owned policy the document is read as the Core type, then moved out as a
  // `Vx10Instance`.
  Result<Vx10CoreInstance> stored = mongodb::SendUpdateAndRead<Vx10CoreInstance>(coll_.get(), encoded, IfNoMatch::kInsert);
  if (!stored) return Fail(stored.error());
  return static_cast<Vx10Instance&&>(std::move(*stored));
}

// Encodes afresh, so fields changed since the first write, such as a newly linked licence, are
// included.
Status InstanceRepository::Rewrite(const Vx10Instance& instance) const {
  return mongodb::SendUpdateAndFind(coll_.get(), Encode(instance), mongodb::IfNoMatch::kInsert);
}

}  // namespace scanning
