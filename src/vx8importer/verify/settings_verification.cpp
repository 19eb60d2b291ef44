/*
 * Checks the stored settings against what the settings importers would write. Each public function
 * builds its importer for the verify pass, prepares the values, hands them to a repository's
 * compare method and gathers the outcomes in one Verification through CountInto. An error at any
 * of these steps is returned in place of the counts, so a caller gets either complete counts or an
 * error.
 */
#include "vx8importer/verify/settings_verification.h"

#include <optional>

#include "vx8importer/settings/regcode_importer.h"
#include "vx8importer/settings/secureconfig_importer.h"
#include "vx8importer/settings/smtp_importer.h"
#include "vx8importer/settings/vx10_onp_config_repository.h"
#include "vx8importer/settings/vx10_regcode_repository.h"
#include "vx8importer/settings/vx10_tbl_config_general_repository.h"

namespace vx8importer {
namespace {

// Counts one comparison, or fails with the read's error.
Status CountInto(Verification& found, const Result<mongodb::StoredComparison>& comparison) {
  // A failed read is passed on uncounted, so a store that cannot be read does not show up as a
  // missing document.
  if (!comparison) return Fail(comparison.error());
  found.Count(*comparison);
  return {};
}

// The same for a comparison that may have nothing to compare.
Status CountInto(Verification& found, const Result<std::optional<mongodb::StoredComparison>>& comparison) {
  if (!comparison) return Fail(comparison.error());
  // The outer result tells whether the read worked, the inner optional whether there was anything
  // to compare. An empty optional succeeds and leaves all counts as they were.
  if (comparison->has_value()) found.Count(**comparison);
  return {};
}

// Holds the steps both forms of the mail settings share; the callers supply the prepared type and
// the two comparisons. The entry is compared even when the configuration differs, but not when
// reading the configuration failed.
template <typename Prepared, typename CompareConfig, typename CompareEntry>
Result<Verification> CompareMail(const Result<Prepared>& prepared, CompareConfig compare_config,
                                 CompareEntry compare_entry) {
  if (!prepared) return Fail(prepared.error());
  Verification found;
  if (Status counted = CountInto(found, compare_config(*prepared)); !counted) return Fail(counted.error());
  if (Status counted = CountInto(found, compare_entry(*prepared)); !counted) return Fail(counted.error());
  return found;
}

}  // namespace

Result<Verification> VerifyRegcode(const std::string& data_folder, const mongodb::Client& mongo,
                                   const redis::Client& redis) {
  auto importer = newRegcodeImporter(data_folder, mongo, redis, Pass::kVerify);
  if (!importer) return FailWrap("new regcode importer", importer.error());
  Result<PreparedRegcode> prepared = importer->Prepare();
  if (!prepared) return Fail(prepared.error());
  Verification found;
  // A blank code in the backup leaves the target's code as it is: nothing to check.
  if (!prepared->backup_has_code) return found;
  if (!prepared->updated) {
    // The empty key list is what makes Difference::missing() true, so this counts as missing and
    // not as different.
    found.CountDifference({"mobile_regcodes", "account_id=" + prepared->account_id, {}});
    return found;
  }
  if (Status counted = CountInto(found, newVX10RegCodeRepository(mongo).CompareUpdate(*prepared->updated));
      !counted) {
    return Fail(counted.error());
  }
  return found;
}

Result<Verification> VerifyMailSettings(const std::string& data_folder, const mongodb::Client& mongo,
                                        TargetGeneration generation) {
  auto importer = newSMTPImporter(data_folder, mongo, Pass::kVerify);
  if (!importer) return FailWrap("new SMTP importer", importer.error());
  const VX10OnpConfigRepository onp_config = newVX10OnpConfigRepository(mongo);
  const VX10TblConfigGeneralRepository tbl_config_general = newVX10TblConfigGeneralRepository(mongo);
  // The prepared type and the compare methods must be of the same form. Every generation other
  // than kBefore2508 takes the V2 branch. The lambdas may hold the repositories by reference
  // because CompareMail calls them before it returns.
  if (generation == TargetGeneration::kBefore2508) {
    return CompareMail(
        importer->Prepare(),
        [&](const PreparedSMTP& p) { return onp_config.CompareSMTPConfiguration(p.onp_config_id, p.config); },
        [&](const PreparedSMTP& p) { return tbl_config_general.CompareTblSMTPConfiguration(p.config_key, p.entry); });
  }
  return CompareMail(
      importer->PrepareV2(),
      [&](const PreparedSMTPV2& p) { return onp_config.CompareSMTPConfigurationV2(p.onp_config_id, p.config); },
      [&](const PreparedSMTPV2& p) {
        return tbl_config_general.CompareTblSMTPConfigurationV2(p.config_key, p.entry);
      });
}

Result<Verification> VerifySecureConnection(const std::string& data_folder, const mongodb::Client& mongo,
                                            const VantorSetupClient& setup) {
  auto importer = newSecureConfigImporter(data_folder, mongo, setup, Pass::kVerify);
  if (!importer) return FailWrap("new secure config importer", importer.error());
  Result<PreparedSecureConfig> prepared = importer->Prepare();
  if (!prepared) return Fail(prepared.error());
  const VX10OnpConfigRepository onp_config = newVX10OnpConfigRepository(mongo);
  Verification found;
  // The two comparisons are counted separately, so a difference in the first does not hide the
  // outcome of the second.
  if (Status counted = CountInto(found, onp_config.CompareSSLConfig(prepared->config, prepared->custom_domain));
      !counted) {
    return Fail(counted.error());
  }
  if (Status counted = CountInto(found, onp_config.CompareDeviceApi(prepared->config)); !counted) {
    return Fail(counted.error());
  }
  return found;
}

}  // namespace vx8importer
