// The QJ4 licence content: the expiry text in UTC whatever the host's zone,
// the YAML text of the terms, and its digest.

#include "vx8importer/product/kiosk_v2/license_content.h"

#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "commons/digestutil/sha256_hex.h"
#include "inventory_record.h"
#include "scoped_env.h"
#include "vx8importer/product/kiosk_common/backup_records.h"
#include "vx8importer/product/kiosk_v2/conversions.h"

namespace kiosk_v2 {
namespace {

// Checks the licence text in two stages: first the expiry day alone, for a table of instants run
// in two far time zones, then the whole YAML text that carries it. The text tests compare exact
// bytes for terms built by hand, then parse the text of a licence converted from a JSON record, so
// quoting is checked both as written and as read back.
struct ExpiryCase {
  const char* name;
  std::int64_t ms_time;
  const char* text;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ExpiryCase; without it a failing row is printed as raw bytes.
void PrintTo(const ExpiryCase& c, std::ostream* out) { *out << c.name; }

class ExpiryTextTest : public ::testing::TestWithParam<ExpiryCase> {};

TEST_P(ExpiryTextTest, IsTheUtcDayInFarZonesToo) {
  // Fourteen hours ahead of UTC and twelve behind: a local day would differ.
  for (const char* zone : {"<+14>-14", "<-12>+12"}) {
    // Passing tzset lets the C library pick up the new TZ, which it may otherwise keep cached. The
    // offset in a zone text is what is added to local time to reach UTC, so -14 lies ahead:
    // 1767223800000 is 23:30 on 12/31/2025 in UTC but 13:30 on 01/01/2026 there.
    const testsupport::ScopedEnv in_zone("TZ", zone, tzset);
    EXPECT_EQ(ExpiryText(GetParam().ms_time), GetParam().text) << zone;
  }
}

// Days round down, not towards zero: -1 falls in day -1, 12/31/1969, where a truncating division
// would give day 0. -86400000 is the first millisecond of that same day, -86400001 the last of the
// day before. Years take at least four digits, with a minus sign before year 0.
INSTANTIATE_TEST_SUITE_P(
    Times, ExpiryTextTest,
    ::testing::Values(ExpiryCase{"Zero", 0, "01/01/1970"}, ExpiryCase{"OneMsBefore1970", -1, "12/31/1969"},
                      ExpiryCase{"WholeDayBefore1970", -86400000, "12/31/1969"},
                      ExpiryCase{"OneMsBeforeThat", -86400001, "12/30/1969"},
                      ExpiryCase{"HalfAnHourBeforeMidnight", 1767223800000, "12/31/2025"},
                      ExpiryCase{"LastMsOfTheYear", 1767225599999, "12/31/2025"},
                      ExpiryCase{"Midnight", 1767225600000, "01/01/2026"},
                      ExpiryCase{"LeapDay", 1709164800000, "02/29/2024"},
                      ExpiryCase{"FirstDayOfTheEra", -62135596800000, "01/01/0001"},
                      ExpiryCase{"YearZero", -62167219200000, "01/01/0000"},
                      ExpiryCase{"BeforeYearZero", -62167219200001, "12/31/-0001"},
                      ExpiryCase{"YearTenThousand", 253402300800000, "01/01/10000"}),
    [](const auto& param_info) { return param_info.param.name; });

TEST(LicenseContentTextTest, WritesTheEightKeysInOrderQuotingWhatIsNotPlainText) {
  kiosk_common::VX8KioskLicense terms{
      .DeploymentID = "LIC-DEP-1",
      .Expiration = 1767225600000,
      .ProductName = "Kiosk Pro",
      .LicensedEngines = std::vector<std::string>{"av", "dlp"},
      .ProductId = "PROD-7",
      .MaxDeviceCount = 25,
  };
  // Left plain, an empty value would read as null and 25 as an integer, so both are quoted. The
  // engines become one text, joined by a comma without a space.
  EXPECT_EQ(LicenseContentText(ToLicenseContentYaml(terms)),
            "product_id: PROD-7\n"
            "product_name: Kiosk Pro\n"
            "licensed_to: \"\"\n"
            "licensed_engines: av,dlp\n"
            "deployment: LIC-DEP-1\n"
            "serial: \"\"\n"
            "expiration: 01/01/2026\n"
            "max_agent_count: \"25\"\n");

  // Version texts and lists of them are text to every reader: plain.
  terms.ProductId = "10.0.1";
  terms.ProductName = "4.1.0";
  // Alone, 1.2 and 3 would each read as numbers; joined as 1.2,3 they do not, so quoting has to be
  // decided on the joined text.
  terms.LicensedEngines = std::vector<std::string>{"1.2", "3"};
  terms.DeploymentID = "7";
  EXPECT_EQ(LicenseContentText(ToLicenseContentYaml(terms)),
            "product_id: 10.0.1\n"
            "product_name: 4.1.0\n"
            "licensed_to: \"\"\n"
            "licensed_engines: 1.2,3\n"
            "deployment: \"7\"\n"
            "serial: \"\"\n"
            "expiration: 01/01/2026\n"
            "max_agent_count: \"25\"\n");
}

TEST(LicenseContentTextTest, AnAwkwardLicenceReadsBackAsTheSameEightTexts) {
  // The backslashes stand in a raw string, so the JSON parser turns them into quotes and a line
  // break. Unquoted, 007 could read as a number and yes as a boolean. The deployment expected
  // below is the licence's own, not the kiosk's DEP-K-9.
  Result<kiosk_common::VX8Kiosk> kiosk = kiosk_common::NewVX8Kiosk(scanningtest::InventoryRecord(R"({
    "deploymentId": "DEP-K-9",
    "license": {"productId": "007", "productName": "  Kiosk: Pro #2 \"Ultra\"\nEdition",
                "licensedEngines": [], "deploymentId": "yes", "expiration": 0, "maxDeviceCount": 0}})"));
  ASSERT_TRUE(kiosk) << kiosk.error().message();
  const QJ4DeviceAndLicense converted = ToVX10QJ4AndQj4License(*kiosk);
  ASSERT_TRUE(converted.License);
  const std::string& content = converted.License->Content;

  const YAML::Node read = YAML::Load(content);
  ASSERT_TRUE(read.IsMap()) << content;
  // A vector of pairs keeps the order of the keys and would show a duplicate, which a map would
  // hide.
  std::vector<std::pair<std::string, std::string>> entries;
  for (const auto& entry : read) entries.emplace_back(entry.first.as<std::string>(), entry.second.as<std::string>());
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"product_id", "007"},
      {"product_name", "  Kiosk: Pro #2 \"Ultra\"\nEdition"},
      {"licensed_to", ""},
      {"licensed_engines", ""},
      {"deployment", "yes"},
      {"serial", ""},
      {"expiration", "01/01/1970"},
      {"max_agent_count", "0"},
  };
  EXPECT_EQ(entries, expected) << content;
  // Reading scalars as strings gives 0 with or without quotes, so the quotes themselves are looked
  // for in the raw text.
  EXPECT_NE(content.find("licensed_engines: \"\"\n"), std::string::npos) << content;
  EXPECT_NE(content.find("max_agent_count: \"0\"\n"), std::string::npos) << content;
  // The digest covers the stored text byte for byte, the last line break included.
  EXPECT_EQ(converted.License->SHA256, digestutil::Sha256Hex(content));
}

}  // namespace
}  // namespace kiosk_v2
