// The licence terms of a QJ4 kiosk written as YAML: whatever the backup's
// licence holds, yaml-cpp reads the text back as the eight keys in order,
// each with the very text that was written, and nothing else.

#include <yaml-cpp/yaml.h>

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "common/fieldtable/field_table.h"
#include "commons/strutil/utf8.h"
#include "fuzz/require.h"
#include "vx8importer/product/kiosk_v2/license_content.h"

namespace {

kiosk_common::VX8KioskLicense LicenseFrom(FuzzedDataProvider& input) {
  kiosk_common::VX8KioskLicense license;
  license.Expiration = input.ConsumeIntegral<std::int64_t>();
  license.MaxDeviceCount = input.ConsumeIntegral<std::int64_t>();
  license.DeploymentID = input.ConsumeRandomLengthString();
  license.ProductName = input.ConsumeRandomLengthString();
  license.ProductId = input.ConsumeRandomLengthString();
  if (input.ConsumeBool()) {
    license.LicensedEngines.emplace();
    while (input.remaining_bytes() > 0) license.LicensedEngines->push_back(input.ConsumeRandomLengthString());
  }
  return license;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const kiosk_v2::LicenseContentYaml content = kiosk_v2::ToLicenseContentYaml(LicenseFrom(input));
  const std::string text = kiosk_v2::LicenseContentText(content);

  YAML::Node read;
  try {
    read = YAML::Load(text);
  } catch (const YAML::Exception&) {
    fuzz::Require(false, "the licence content is not YAML");
  }
  fuzz::Require(read.IsMap(), "the licence content is not a mapping");

  static constexpr auto kFields = YamlFields(std::type_identity<kiosk_v2::LicenseContentYaml>{});
  auto entry = read.begin();
  fieldtable::ForEach(kFields, [&](const auto& field) {
    fuzz::Require(entry != read.end(), "a key of the licence content is missing");
    fuzz::Require(entry->first.Scalar() == field.key, "the licence content's keys are not in their order");
    fuzz::Require(entry->second.IsScalar(), "a value of the licence content is not a scalar");
    const std::string& written = content.*(field.member);
    // Text that is not UTF-8 cannot be YAML at all: its stray bytes are
    // written as code points and come back as such, not as the bytes they were.
    if (strutil::IsValidUtf8(written)) {
      fuzz::Require(entry->second.Scalar() == written, "a value of the licence content reads back differently");
    }
    ++entry;
  });
  fuzz::Require(entry == read.end(), "the licence content holds more than its keys");
  return 0;
}
