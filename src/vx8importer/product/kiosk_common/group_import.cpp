/*
 * Turns a generation's group routes into paths and sends each group down the one its product type
 * selects. Prepare chooses once and records the path's index; Check and Send reuse that index
 * unchecked, so a prepared path belongs to the importer that made it.
 */
#include "vx8importer/product/kiosk_common/group_import.h"

#include <fmt/format.h>

#include "common/document/key_list.h"

namespace kiosk_common {
namespace {

constexpr auto kPlatformGroupKeys = document::Keys<vantor::Group>("account_id", "groupID");

}  // namespace

Result<document::Bson> PlatformGroupKeys(const vantor::Group& group) {
  return document::EncodeKeys(group, kPlatformGroupKeys);
}

GroupImporter::GroupImporter(std::string product_type, std::span<const GroupRoute> routes,
                             const std::string& root_account_id, const mongodb::Client& client,
                             const std::shared_ptr<const PolicyImporter>& policy_importer)
    : product_type_(std::move(product_type)) {
  // Keeps the routes' order, which decides the match in Prepare. Each product type is held as a
  // view, so its text must outlive the importer.
  for (const GroupRoute& route : routes) {
    paths_.emplace_back(route.product_type, route.make(root_account_id, client, policy_importer));
  }
}

std::optional<PreparedGroupPath> GroupImporter::Prepare(const VX8Group& group) const {
  for (std::size_t route = 0; route < paths_.size(); ++route) {
    const auto& [product_type, path] = paths_[route];
    // The first match wins: a route with an empty product type hides those after it.
    if (product_type.empty() || product_type == group.ProductType) {
      return PreparedGroupPath{.route = route, .documents = path->Prepare(group)};
    }
  }
  return std::nullopt;
}

Result<vx8importer::RecordOutcome> GroupImporter::Check(const std::optional<PreparedGroupPath>& path) const {
  // Where, never what: the record's own text stays out of the error.
  if (!path) {
    return Fail(fmt::format("unknown product type in productType: the {} importer takes {}", product_type_,
                            RouteTypes()));
  }
  return paths_[path->route].second->Check(path->documents);
}

std::string GroupImporter::RouteTypes() const {
  std::vector<std::string> quoted;
  for (const auto& [product_type, path] : paths_) quoted.push_back(fmt::format("\"{}\"", product_type));
  return fmt::format("{}", fmt::join(quoted, " or "));
}

Result<vx8importer::RecordOutcome> GroupImporter::Send(const VX8Group& group, const PreparedGroupPath& path) const {
  // Logs carry the importer's type, not the group's: a "KIOSK" group taken by the QJ5 importer is
  // logged as "QJ5".
  return paths_[path.route].second->Send(group, path.documents, product_type_);
}

}  // namespace kiosk_common
