/*
 * Builds the importer by pairing the header's constant settings with the caller's account id,
 * clients and pass.
 */
#include "vx8importer/product/zncore/importer.h"

namespace zncore {

std::unique_ptr<CoreImporter> NewCoreImport(std::string root_account_id, const mongodb::Client& mongo,
                                            const awss3::Client& s3, vx8importer::Pass pass) {
  return std::make_unique<CoreImporter>(kVariant, std::move(root_account_id), mongo, s3, pass);
}

}  // namespace zncore
