/*
 * Renders the account of one run twice from the same fields: Log as a structured log line, Table
 * as text for a terminal. Both read the inventory tally and the three settings states without
 * changing them, and both take the wording of a state from StateText. A dry run changes only words
 * and the `dryRun` field, not the counts or the layout. A count added to one form has to be added
 * to the other by hand, since the two share no list of columns.
 */
#include "vx8importer/run/run_summary.h"

#include <string_view>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "logger/logger.h"

namespace vx8importer {
namespace {

// Only kDone depends on the kind of run: a preview writes nothing, so its finished step is
// "checked" and not "done".
std::string_view StateText(StepState state, bool dry_run) {
  switch (state) {
    case StepState::kNotReached:
      return "not reached";
    case StepState::kDone:
      return dry_run ? "checked" : "done";
    case StepState::kFailed:
      return "failed";
  }
  return "";
}

// An ordered_json keeps its keys in the order of insertion, so the log shows them as written here
// and not alphabetically. A braced list of pairs that each begin with a string becomes a JSON
// object.
nlohmann::ordered_json RecordsJson(const RecordCounts& counts) {
  return {{"imported", counts.imported}, {"skipped", counts.skipped}, {"refused", counts.refused},
          {"failed", counts.failed}};
}

nlohmann::ordered_json LinesJson(const LineCounts& counts) {
  return {{"instances", counts.instances}, {"groups", counts.groups}};
}

}  // namespace

void RunSummary::Log() const {
  // Made an object explicitly: a default-constructed value would be logged as null, not {}, when
  // the inventory has no products.
  nlohmann::ordered_json products = nlohmann::ordered_json::object();
  for (const auto& [type, counts] : inventory.products()) {
    products[type] = {{"instances", RecordsJson(counts.instances)},
                      {"groups", RecordsJson(counts.groups)},
                      {"vpack",
                       {{"files", counts.vpack.files},
                        {"bytes", counts.vpack.bytes},
                        {"failedFolders", counts.vpack.failed_folders}}}};
  }
  const nlohmann::ordered_json settings = {
      {"regcode", StateText(regcode, dry_run)},
      {"mailSettings", StateText(mail_settings, dry_run)},
      {"mailForm", newer_mail_form ? "newer" : "older"},
      {"secureConnection", StateText(secure_connection, dry_run)},
  };
  // `products` is moved into the log field and must not be read after this call.
  logger::Info("Import summary", {logger::Bool("dryRun", dry_run), logger::Any("products", std::move(products)),
                                  logger::Any("withoutImporter", LinesJson(inventory.without_importer())),
                                  logger::Any("unreadable", LinesJson(inventory.unreadable())),
                                  logger::Any("settings", settings)});
}

std::string RunSummary::Table() const {
  std::string out = dry_run ? "Import summary (dry run: what a real run would do)\n" : "Import summary\n";
  // The widths mirror the columns below: 8+8+9+8 = 33 for instances and again for groups, 8+14+12
  // = 34 for vpack, with two spaces between the blocks. A change to a column's width has to be
  // made in this line, the heading line and the row line alike.
  out += fmt::format("{:<9}{:^33}  {:^33}  {:^34}\n", "", "--------- instances ---------",
                     "---------- groups ----------", "------------ vpack ------------");
  out += fmt::format("{:<9}{:>8}{:>8}{:>9}{:>8}  {:>8}{:>8}{:>9}{:>8}  {:>8}{:>14}{:>12}\n", "product", "import",
                     "skip", "refuse", "fail", "import", "skip", "refuse", "fail", "files", "bytes", "failed dirs");
  for (const auto& [type, c] : inventory.products()) {
    // A width is a minimum, so a product type longer than 9 characters is not cut but pushes the
    // rest of its row to the right.
    out += fmt::format("{:<9}{:>8}{:>8}{:>9}{:>8}  {:>8}{:>8}{:>9}{:>8}  {:>8}{:>14}{:>12}\n", type,
                       c.instances.imported, c.instances.skipped, c.instances.refused, c.instances.failed,
                       c.groups.imported, c.groups.skipped, c.groups.refused, c.groups.failed, c.vpack.files,
                       c.vpack.bytes, c.vpack.failed_folders);
  }
  const LineCounts& without = inventory.without_importer();
  const LineCounts& unreadable = inventory.unreadable();
  out += fmt::format("records with no importer: {} instance(s), {} group(s); lines that are not records: {} "
                     "instance(s), {} group(s)\n",
                     without.instances, without.groups, unreadable.instances, unreadable.groups);
  out += fmt::format("settings: registration code {}, mail settings {} ({} form), secure connection {}\n",
                     StateText(regcode, dry_run), StateText(mail_settings, dry_run),
                     newer_mail_form ? "newer" : "older", StateText(secure_connection, dry_run));
  const FailedRecords& failed = inventory.failed_records();
  // Without failures the text ends with the settings line, which already closes with a line break.
  if (failed.count() == 0) return out;
  out += dry_run ? "records that would fail:\n" : "failed records:\n";
  for (const FailedRecord& record : failed.first()) out += "  " + record.Text() + "\n";
  // count() covers every failed record, while first() holds only those kept for listing. With 25
  // failures and 20 listed, the line reads "and 5 more"; when all are listed it is left out.
  if (failed.count() > failed.first().size()) {
    out += fmt::format("  and {} more\n", failed.count() - failed.first().size());
  }
  return out;
}

}  // namespace vx8importer
