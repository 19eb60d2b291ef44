/*
 * Joins the constant ICAP settings to the caller's account id, clients and pass, and hands
 * ownership to the caller.
 */
#include "vx8importer/product/znicap/importer.h"

namespace znicap {

std::unique_ptr<ZNICAPImporter> NewICAPImport(std::string root_account_id, const mongodb::Client& mongo,
                                              const awss3::Client& s3, vx8importer::Pass pass) {
  return std::make_unique<ZNICAPImporter>(kVariant, std::move(root_account_id), mongo, s3, pass);
}

}  // namespace znicap
