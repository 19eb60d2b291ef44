/*
 * Writes licence terms as YAML text, with all values first turned into strings and then emitted in
 * the order of the field table. Dates are computed with integer arithmetic alone, so the text does
 * not depend on locale or time zone.
 */
#include "vx8importer/product/kiosk_v2/license_content.h"

#include <cstdlib>
#include <optional>
#include <type_traits>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "vx8importer/product/kiosk_v2/yaml_scalar.h"

namespace kiosk_v2 {
namespace {

struct CivilDay {
  std::int64_t year;
  unsigned month;
  unsigned day;
};

// The proleptic Gregorian date of a count of days since 1970-01-01, for any
// count an ms time can give (std::chrono's calendar stops at year 32767).
CivilDay CivilFromDays(std::int64_t days) {
  const std::int64_t z = days + 719468;  // days since 0000-03-01
  // Rounds down for negative counts as well: z = -1 gives era -1 and day_of_era 146096, which
  // keeps the later steps non-negative.
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t day_of_era = z - era * 146097;
  const std::int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const std::int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  // Counting years from March puts the leap day last, so month lengths follow one formula. For
  // days = 0, day_of_year is 306, march_month 10 and the day 1.
  const std::int64_t march_month = (5 * day_of_year + 2) / 153;  // March is 0
  const auto day = static_cast<unsigned>(day_of_year - (153 * march_month + 2) / 5 + 1);
  const auto month = static_cast<unsigned>(march_month < 10 ? march_month + 3 : march_month - 9);
  // January and February belong to the next civil year: for days = 0, 369 + 4 * 400 + 1 = 1970.
  return CivilDay{year_of_era + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

std::string JoinedWithCommas(const std::optional<std::vector<std::string>>& list) {
  // An absent list and an empty one both give an empty string.
  return list ? fmt::format("{}", fmt::join(*list, ",")) : std::string();
}

}  // namespace

std::string ExpiryText(std::int64_t ms_time) {
  constexpr std::int64_t kMillisPerDay = 86'400'000;
  // Division truncates toward zero, so a negative remainder needs one day less: -1 ms gives day
  // -1, 12/31/1969, while exactly -86400000 ms also gives day -1.
  const std::int64_t days = ms_time / kMillisPerDay - (ms_time % kMillisPerDay < 0 ? 1 : 0);
  const CivilDay date = CivilFromDays(days);
  // The sign is written apart so that it does not use up the padding: year -5 becomes "-0005", not
  // "-005".
  const char* sign = date.year < 0 ? "-" : "";
  return fmt::format("{:02}/{:02}/{}{:04}", date.month, date.day, sign, std::llabs(date.year));
}

LicenseContentYaml ToLicenseContentYaml(const kiosk_common::VX8KioskLicense& license) {
  return LicenseContentYaml{
      .ProductID = license.ProductId,
      .ProductName = license.ProductName,
      .LicensedTo = "",
      .LicensedEngines = JoinedWithCommas(license.LicensedEngines),
      .Deployment = license.DeploymentID,
      .Serial = "",
      .Expiration = ExpiryText(license.Expiration),
      .MaxAgentCount = std::to_string(license.MaxDeviceCount),
  };
}

std::string LicenseContentText(const LicenseContentYaml& content) {
  static constexpr auto kFields = YamlFields(std::type_identity<LicenseContentYaml>{});
  std::string text;
  // The member pointer in each table entry fetches the value, so reordering the table changes the
  // text and hence its digest.
  fieldtable::ForEach(kFields, [&](const auto& field) {
    text.append(field.key);
    text += ": ";
    text += YamlScalar(content.*(field.member));
    text += '\n';
  });
  return text;
}

}  // namespace kiosk_v2
