/*
 * Builds the QJ4 and QJ5 device importers, passing on the account, both clients and the pass.
 * Since make_unique throws when allocation fails, callers never receive null from either function.
 */
#include "vx8importer/product/kiosk_v2/importers.h"

namespace kiosk_v2 {

std::unique_ptr<QJ4Importer> NewQJ4Importer(std::string root_account_id, const mongodb::Client& mongo,
                                            const awss3::Client& s3, vx8importer::Pass pass) {
  return std::make_unique<QJ4Importer>(std::move(root_account_id), mongo, s3, pass);
}

std::unique_ptr<QJ5Importer> NewQJ5Importer(std::string root_account_id, const mongodb::Client& mongo,
                                            const awss3::Client& s3, vx8importer::Pass pass) {
  return std::make_unique<QJ5Importer>(std::move(root_account_id), mongo, s3, pass);
}

}  // namespace kiosk_v2
