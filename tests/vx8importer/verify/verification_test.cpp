#include "vx8importer/verify/verification.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

// Workers verify records apart, each in file order, and their counts are
// added at the end: what is shown must be what one thread would show.

namespace vx8importer {
namespace {

// One record's differences, stamped with its line, as a record's check
// counts them.
Verification RecordAt(std::uint64_t line, std::size_t differences) {
  Verification record;
  for (std::size_t i = 0; i < differences; ++i) {
    record.CountDifference({"device", "deviceId=" + std::to_string(line), {"key" + std::to_string(i)}});
  }
  record.AtLine(line);
  return record;
}

std::vector<std::string> Shown(const Verification& verification) {
  std::vector<std::string> texts;
  for (const Difference& difference : verification.shown()) texts.push_back(difference.Text());
  return texts;
}

TEST(VerificationTest, CountsAddedFromWorkersShowWhatOneThreadShows) {
  // Lines 1 to 30, each with two differences, dealt to three workers in
  // turn; every worker counts its own lines in file order.
  Verification one_thread;
  std::vector<Verification> workers(3);
  for (std::uint64_t line = 1; line <= 30; ++line) {
    one_thread += RecordAt(line, 2);
    workers[line % 3] += RecordAt(line, 2);
  }
  Verification added;
  for (const Verification& worker : {workers[2], workers[0], workers[1]}) added += worker;

  EXPECT_EQ(added.different(), 60u);
  EXPECT_EQ(added.not_shown(), 40u);
  ASSERT_EQ(Shown(added).size(), Verification::kShownDifferences);
  EXPECT_EQ(Shown(added), Shown(one_thread));
  // Lines 1 to 10, each record's differences in the order it counted them.
  EXPECT_EQ(Shown(added).front(), "device, deviceId=1: key0");
  EXPECT_EQ(Shown(added)[1], "device, deviceId=1: key1");
  EXPECT_EQ(Shown(added).back(), "device, deviceId=10: key1");
}

TEST(VerificationTest, MissingAndDifferentAreCountedApartAndVerifiedAlone) {
  Verification found;
  found.CountVerified();
  found.CountDifference({"license", "id=1", {}});
  found.CountDifference({"device", "deviceId=2", {"name", "policyId"}});

  EXPECT_EQ(found.verified(), 1u);
  EXPECT_EQ(found.missing(), 1u);
  EXPECT_EQ(found.different(), 1u);
  EXPECT_FALSE(found.all_equal());
  EXPECT_EQ(Shown(found), (std::vector<std::string>{"license, id=1: missing", "device, deviceId=2: name, policyId"}));
}

}  // namespace
}  // namespace vx8importer
