// Where the ICAP service's conversions differ from the Core service's.

#include "vx8importer/product/scanning/mapper.h"

#include <gtest/gtest.h>

#include "inventory_record.h"
#include "sample_records.h"
#include "vx8importer/product/znicap/importer.h"

namespace scanning {
namespace {

using scanningtest::InventoryRecord;

TEST(IcapConversionTest, AnInstancePointsToItsOwnPolicyAndKeepsNoSettings) {
  // Runs both samples because the policy reference must not depend on whether the record has
  // settings.
  for (const char* json : {scanningtest::kInstanceWithLicense, scanningtest::kInstanceWithoutLicense}) {
    Result<Vx8Instance> instance = NewVx8Instance(InventoryRecord(json));
    ASSERT_TRUE(instance) << instance.error().message();
    Result<Vx10Instance> stored = ToVx10Instance(*instance, znicap::kVariant);
    ASSERT_TRUE(stored) << stored.error().message();
    // Checked first because two unset ids would also compare equal on the next line.
    ASSERT_TRUE(stored->ID);
    EXPECT_EQ(stored->PolicyID, stored->ID);
    EXPECT_FALSE(stored->Settings);
  }
}

TEST(IcapConversionTest, TheInstancePolicyHoldsTheBackupSettingsInOrder) {
  Result<Vx8Instance> instance = NewVx8Instance(InventoryRecord(scanningtest::kInstanceWithLicense));
  ASSERT_TRUE(instance) << instance.error().message();
  // Set by hand so that the test can see the account carried over into the policy.
  instance->AccountID = "root-account";
  Result<InstancePolicy> policy = ToInstancePolicy(*instance);
  ASSERT_TRUE(policy) << policy.error().message();
  EXPECT_EQ(policy->ID, document::ObjectId::FromHex("5f1a2b3c4d5e6f7a8b9c0d1e"));
  EXPECT_EQ(policy->AccountID, "root-account");
  // Both assertions guard the indexing below, which would be undefined on unset or shorter
  // settings.
  ASSERT_TRUE(policy->Settings);
  ASSERT_EQ(policy->Settings->size(), 2u);
  EXPECT_EQ((*policy->Settings)[0].Path, "engines/av.json");
  EXPECT_EQ((*policy->Settings)[1].Path, "scan/limits.json");
}

TEST(IcapConversionTest, TheGroupPolicyIsDescribedByTheGroupsName) {
  Result<Vx8Group> group = NewVX8Group(InventoryRecord(scanningtest::kGroupWithSettings));
  ASSERT_TRUE(group) << group.error().message();
  // The variant's form decides how the policy is described; with the ICAP form the text is built
  // from the group's name, here "Branch offices".
  Result<GroupPolicy> policy = ToGroupPolicy(*group, znicap::kVariant.group_policy_form);
  ASSERT_TRUE(policy) << policy.error().message();
  EXPECT_EQ(policy->Description, "This policy is imported from Branch offices group");
  // A group policy names its own id as its source, since both come from the group's id.
  EXPECT_EQ(policy->FromInstanceID, policy->ID);
  EXPECT_EQ(policy->LastUpdated, 1700001000000);
}

}  // namespace
}  // namespace scanning
