/*
 * Reads the backup's YAML metadata into VX8Metadata and decides whether that backup can be
 * imported. LoadVX8Metadata reads the file up to a size limit and hands the text to
 * DecodeVX8Metadata, which takes the counts through ReadConfiguration and the texts through
 * ReadText. Decoding checks only the form: a missing or null key passes and keeps the field's
 * default. Whether the values suffice is for Validate, which decoding does not call.
 */
#include "vx8importer/run/vx8_metadata.h"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <array>
#include <charconv>

#include <fmt/format.h>

#include "commons/fsutil/whole_file.h"
#include "commons/strutil/blank.h"

namespace vx8importer {
namespace {

constexpr std::array<std::string_view, 1> kSupportedVX8Versions = {"1"};

// The full tag that YAML's "!!int" stands for.
constexpr std::string_view kIntTag = "tag:yaml.org,2002:int";

// A YAML whole number: decimal with an optional sign, or 0x / 0o prefixed.
bool ParseYAMLInt(std::string_view text, std::int64_t& out) {
  bool negative = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  // The prefix is looked for after the sign, so "-0x10" is read as -16. A leading zero alone does
  // not mean octal: "010" is ten.
  int base = 10;
  if (text.starts_with("0x")) {
    base = 16;
    text.remove_prefix(2);
  } else if (text.starts_with("0o")) {
    base = 8;
    text.remove_prefix(2);
  }
  std::uint64_t magnitude = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, magnitude, base);
  // from_chars stops at the first character that is no digit of the base, so "12a" leaves `ptr`
  // short of the end. The check for empty text covers a lone sign or a bare "0x".
  if (text.empty() || ec != std::errc() || ptr != end) return false;
  // A negative number may reach 2^63, one more than a positive one, because the lowest 64-bit
  // value has no positive counterpart.
  const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
  if (magnitude > limit) return false;
  // Negated while still unsigned, where wrapping is defined: 5 becomes 2^64 - 5, which converts to
  // -5. Negating a signed 2^63 would overflow.
  out = negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
  return true;
}

Status ReadInt(const YAML::Node& map, const char* key, std::int64_t& out) {
  const YAML::Node node = map[key];
  // `!node` has to come first: yaml-cpp throws when IsNull is called on the node of a missing key.
  if (!node || node.IsNull()) return {};
  // yaml-cpp gives an unquoted scalar the tag "?" and a quoted one "!", so 5 is accepted and "5"
  // in quotes is not.
  const bool plain = node.Tag() == "?" || node.Tag() == kIntTag;
  if (!node.IsScalar() || !plain || !ParseYAMLInt(node.Scalar(), out)) {
    // Mark() counts lines from 0, the message from 1.
    return Fail(fmt::format("line {}: \"{}\" is not a whole number", node.Mark().line + 1, key));
  }
  return {};
}

Status ReadText(const YAML::Node& map, const char* key, std::string& out) {
  const YAML::Node node = map[key];
  if (!node || node.IsNull()) return {};
  if (!node.IsScalar()) return Fail(fmt::format("line {}: \"{}\" is not a text", node.Mark().line + 1, key));
  // The scalar's text is taken whatever its tag, so `dbVersion: 1` and `dbVersion: "1"` both give
  // "1".
  out = node.Scalar();
  return {};
}

Result<VX8Configuration> ReadConfiguration(const YAML::Node& node) {
  VX8Configuration config;
  if (!node || node.IsNull()) return config;
  if (!node.IsMap()) return Fail(fmt::format("line {}: \"configuration\" is not a mapping", node.Mark().line + 1));
  // Each key is paired with a pointer to the field it fills; the first value that is not a whole
  // number ends the reading.
  for (const auto& [key, field] : {std::pair{"users", &config.Users},
                                   {"myTevrinConfigs", &config.MyTevrinConfigs},
                                   {"productConfigs", &config.ProductConfigs},
                                   {"productReports", &config.ProductReports},
                                   {"eventHistory", &config.EventHistory}}) {
    if (auto read = ReadInt(node, key, *field); !read) return Fail(read.error());
  }
  return config;
}

}  // namespace

std::span<const std::string_view> SupportedVX8Versions() { return kSupportedVX8Versions; }

bool IsSupportedVX8Version(std::string_view db_version) {
  return std::ranges::find(kSupportedVX8Versions, db_version) != kSupportedVX8Versions.end();
}

Status VX8Metadata::Validate() const {
  // The order of the checks decides the error: a backup that lacks required data and has an
  // unsupported version is reported as lacking data.
  if (strutil::IsBlank(DBVersion)) return Fail(ErrDBVersionEmpty);
  // Only zero means missing; any other count passes.
  if (Configuration.MyTevrinConfigs == 0 || Configuration.ProductConfigs == 0) {
    return Fail(ErrRequiredBackupDataMissing);
  }
  if (!IsSupportedVX8Version(DBVersion)) return Fail(ErrIncompatibleVX8Version);
  return {};
}

Result<VX8Metadata> DecodeVX8Metadata(std::string_view yaml) {
  YAML::Node loaded;
  try {
    // yaml-cpp reports malformed YAML by throwing; the exception is turned into an ordinary
    // failure here.
    loaded = YAML::Load(std::string(yaml));
  } catch (const YAML::Exception& e) {
    return Fail(e.what());
  }
  // Read through a const node: a lookup on a mutable one would add the key.
  const YAML::Node& root = loaded;
  VX8Metadata metadata;
  if (root.IsNull()) return metadata;  // an empty document
  if (!root.IsMap()) return Fail("the metadata is not a YAML mapping");

  auto config = ReadConfiguration(root["configuration"]);
  if (!config) return Fail(config.error());
  metadata.Configuration = *config;
  if (auto read = ReadText(root, "dbVersion", metadata.DBVersion); !read) return Fail(read.error());
  if (auto read = ReadText(root, "sha256", metadata.SHA256); !read) return Fail(read.error());
  return metadata;
}

Result<VX8Metadata> LoadVX8Metadata(const std::string& path) {
  // The callback only words the failure for a file above kMaxMetadataBytes.
  auto text = fsutil::ReadWholeFile(path, kMaxMetadataBytes, [](std::uint64_t size) {
    return fmt::format("metadata file too large: {} bytes", size);
  });
  if (!text) return Fail(text.error());
  auto metadata = DecodeVX8Metadata(*text);
  if (!metadata) return FailWrap("unmarshal", metadata.error());
  return metadata;
}

}  // namespace vx8importer
