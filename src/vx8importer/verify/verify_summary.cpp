/*
 * Derives the total and the outcome of a verification and renders them as a log line and as a text
 * table. Log and Table both take their figures from All and Outcome, so the two reports agree for
 * the same summary. The settings steps are named one by one in each of these four methods, so a
 * new step has to be added to all of them.
 */
#include "vx8importer/verify/verify_summary.h"

#include <string_view>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "logger/logger.h"

namespace vx8importer {
namespace {

// The switch has no default, so a compiler that warns about unhandled enumerators points here when
// a state is added. The empty text is left for a value outside the named ones.
std::string_view StateText(CheckState state) {
  switch (state) {
    case CheckState::kNotReached:
      return "not reached";
    case CheckState::kChecked:
      return "checked";
    case CheckState::kFailed:
      return "failed";
  }
  return "";
}

std::string_view OutcomeText(VerifyOutcome outcome) {
  switch (outcome) {
    case VerifyOutcome::kAllEqual:
      return "all equal";
    case VerifyOutcome::kDifferences:
      return "missing or different";
    case VerifyOutcome::kNotChecked:
      return "not all checked";
  }
  return "";
}

// A braced list of pairs that each start with a string becomes a JSON object, and ordered_json
// keeps the keys in the order written here.
nlohmann::ordered_json CountsJson(const Verification& found) {
  return {{"verified", found.verified()}, {"missing", found.missing()}, {"different", found.different()}};
}

nlohmann::ordered_json StepJson(const StepVerification& step) {
  nlohmann::ordered_json out = CountsJson(step.found);
  out["state"] = StateText(step.state);
  return out;
}

// The widths add up to 27 (9 + 8 + 10), the same as the column heads in Table; change both
// together. A number too long for its cell is not cut but pushes the rest of the row to the right.
std::string CountCells(const Verification& found) {
  return fmt::format("{:>9}{:>8}{:>10}", found.verified(), found.missing(), found.different());
}

// Holds a view and a reference only, so the name's text and the step must outlive it.
struct NamedStep {
  std::string_view name;
  const StepVerification& step;
};

}  // namespace

// Leaves out inventory.found, because that step's findings are the per-product ones added in the
// loop. Records that could not be checked are not part of the total; Outcome looks at those
// itself.
Verification VerifySummary::All() const {
  Verification all = regcode.found;
  all += mail_settings.found;
  for (const auto& [type, product] : products) {
    all += product.instances;
    all += product.groups;
    all += product.vpack;
  }
  all += secure_connection.found;
  return all;
}

// Something unchecked outranks any difference: with 5 documents different and one vpack folder
// failed, the outcome is kNotChecked, not kDifferences.
VerifyOutcome VerifySummary::Outcome() const {
  for (const StepVerification* step : {&regcode, &mail_settings, &inventory, &secure_connection}) {
    if (step->state != CheckState::kChecked) return VerifyOutcome::kNotChecked;
  }
  // The inventory step can be kChecked while single records or folders failed, so the products are
  // asked as well. `unimportable` is left out on purpose of the outcome.
  for (const auto& [type, product] : products) {
    if (product.failed > 0) return VerifyOutcome::kNotChecked;
  }
  return All().all_equal() ? VerifyOutcome::kAllEqual : VerifyOutcome::kDifferences;
}

void VerifySummary::Log() const {
  // Made as an object explicitly, since a default JSON value would be logged as null when there
  // are no products. The array of differences below is made explicitly for the same reason.
  nlohmann::ordered_json by_product = nlohmann::ordered_json::object();
  for (const auto& [type, product] : products) {
    by_product[type] = {{"instances", CountsJson(product.instances)},
                        {"groups", CountsJson(product.groups)},
                        {"vpack", CountsJson(product.vpack)},
                        {"failed", product.failed},
                        {"unimportable", product.unimportable}};
  }
  const nlohmann::ordered_json settings = {
      {"regcode", StepJson(regcode)},
      {"mailSettings", StepJson(mail_settings)},
      {"mailForm", newer_mail_form ? "newer" : "older"},
      {"secureConnection", StepJson(secure_connection)},
  };
  const Verification all = All();
  nlohmann::ordered_json differences = nlohmann::ordered_json::array();
  for (const Difference& difference : all.shown()) differences.push_back(difference.Text());
  logger::Info("Verify summary",
               {logger::String("outcome", OutcomeText(Outcome())), logger::Any("products", std::move(by_product)),
                logger::String("inventory", StateText(inventory.state)), logger::Any("settings", settings),
                logger::Int("verified", static_cast<std::int64_t>(all.verified())),
                logger::Int("missing", static_cast<std::int64_t>(all.missing())),
                logger::Int("different", static_cast<std::int64_t>(all.different())),
                logger::Any("differences", std::move(differences)),
                logger::Int("moreDifferences", static_cast<std::int64_t>(all.not_shown()))});
}

std::string VerifySummary::Table() const {
  std::string out = fmt::format("Verify summary: {}\n", OutcomeText(Outcome()));
  // The first column is 9 wide, then come three blocks of 27 with two spaces between them; the
  // rows below repeat these widths.
  out += fmt::format("{:<9}{:^27}  {:^27}  {:^27}\n", "", "------- instances -------",
                     "-------- groups ---------", "--------- vpack ---------");
  const std::string heads = fmt::format("{:>9}{:>8}{:>10}", "verified", "missing", "different");
  out += fmt::format("{:<9}{}  {}  {}  {:>7}{:>14}\n", "product", heads, heads, heads, "failed", "unimportable");
  for (const auto& [type, p] : products) {
    out += fmt::format("{:<9}{}  {}  {}  {:>7}{:>14}\n", type, CountCells(p.instances), CountCells(p.groups),
                       CountCells(p.vpack), p.failed, p.unimportable);
  }
  out += fmt::format("{:<29}{:<13}{}\n", "settings step", "state", heads);
  // Kept in a local variable because NamedStep only views the text. The longest form, "mail
  // settings (newer form)", has 26 characters and fits the column of 29.
  const std::string mail = fmt::format("mail settings ({} form)", newer_mail_form ? "newer" : "older");
  for (const NamedStep& named : {NamedStep{"registration code", regcode}, NamedStep{mail, mail_settings},
                                 NamedStep{"secure connection", secure_connection}}) {
    out += fmt::format("{:<29}{:<13}{}\n", named.name, StateText(named.step.state), CountCells(named.step.found));
  }
  // The inventory has no row among the settings steps, so its state is told only when it explains
  // missing or partial product counts.
  if (inventory.state != CheckState::kChecked) out += fmt::format("inventory: {}\n", StateText(inventory.state));
  const Verification all = All();
  if (!all.shown().empty()) {
    out += "differences (collection or bucket, identifying keys: keys that differ):\n";
    for (const Difference& difference : all.shown()) out += fmt::format("  {}\n", difference.Text());
    if (all.not_shown() > 0) out += fmt::format("  ... and {} more\n", all.not_shown());
  }
  return out;
}

}  // namespace vx8importer
