#include "vx8importer/product/scanning/status_tables.h"

#include <gtest/gtest.h>

#include <string>

namespace scanning {
namespace {

TEST(StatusTablesTest, StoredStatusMatchesExactly) {
  EXPECT_EQ(StoredStatus("pending"), "PENDING");
  EXPECT_EQ(StoredStatus("connected"), "CONNECTED");
  EXPECT_EQ(StoredStatus("disconnected"), "DISCONNECTED");
  EXPECT_EQ(StoredStatus("no license"), "NO_LICENSE");
  for (const char* unknown : {"Connected", "no_license", "no license ", "", "CONNECTED"}) {
    EXPECT_EQ(StoredStatus(unknown), "") << unknown;
  }
}

// Every health code survives the way from the backup's code to the platform's
// text; codes outside the table become empty text at both steps.
TEST(StatusTablesTest, HealthCodesRoundTripThroughTheStoredHealthStatus) {
  struct Case {
    std::int32_t code;
    const char* stored;
    const char* service;
  };
  for (const Case& c : {Case{200, "OPERATIONAL", "200"}, Case{501, "MINOR_ISSUES", "501"},
                        Case{502, "SIGNIFICANT_ISSUES", "502"}, Case{503, "CRITICAL_ISSUES", "503"},
                        Case{504, "BLOCKER_ISSUES", "504"}, Case{500, "UNKNOWN", "500"}, Case{0, "", ""},
                        Case{404, "", ""}, Case{-200, "", ""}}) {
    EXPECT_EQ(StoredHealthStatus(c.code), c.stored) << c.code;
    EXPECT_EQ(ServiceHealthCode(StoredHealthStatus(c.code)), c.service) << c.code;
  }
  EXPECT_EQ(ServiceHealthCode("operational"), "");
}

}  // namespace
}  // namespace scanning
