/*
 * Translates status values through fixed tables: backup status and numeric code to stored names,
 * and stored health names to the platform's code texts. All three functions share one lookup, and
 * a value without an entry gives an empty view.
 */
#include "vx8importer/product/scanning/status_tables.h"

#include <algorithm>
#include <array>
#include <utility>

namespace scanning {
namespace {

// Scans in order and compares exactly, so "Connected" does not match "connected". The returned
// view points at a string literal and stays valid for the whole program.
template <typename Key, std::size_t N>
std::string_view Lookup(const std::array<std::pair<Key, std::string_view>, N>& table, const Key& key) {
  const auto* entry = std::ranges::find(table, key, &std::pair<Key, std::string_view>::first);
  return entry == table.end() ? std::string_view() : entry->second;
}

constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kStatusTable{{
    {"pending", "PENDING"},
    {"connected", "CONNECTED"},
    {"disconnected", "DISCONNECTED"},
    {"no license", "NO_LICENSE"},
}};

constexpr std::array<std::pair<std::int32_t, std::string_view>, 6> kHealthStatusTable{{
    {200, "OPERATIONAL"},
    {501, "MINOR_ISSUES"},
    {502, "SIGNIFICANT_ISSUES"},
    {503, "CRITICAL_ISSUES"},
    {504, "BLOCKER_ISSUES"},
    {500, "UNKNOWN"},
}};

// The reverse of the table above, with codes as text. The names must be spelled alike in both, or
// a stored status would lose its code: 503 gives CRITICAL_ISSUES, which gives "503".
constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kHealthCodeTable{{
    {"OPERATIONAL", "200"},
    {"MINOR_ISSUES", "501"},
    {"SIGNIFICANT_ISSUES", "502"},
    {"CRITICAL_ISSUES", "503"},
    {"BLOCKER_ISSUES", "504"},
    {"UNKNOWN", "500"},
}};

}  // namespace

std::string_view StoredStatus(std::string_view backup_status) { return Lookup(kStatusTable, backup_status); }

std::string_view StoredHealthStatus(std::int32_t status_code) { return Lookup(kHealthStatusTable, status_code); }

std::string_view ServiceHealthCode(std::string_view health_status) {
  return Lookup(kHealthCodeTable, health_status);
}

}  // namespace scanning
