#pragma once

// Uploads a product's vpack files to the object store. The product's vpack
// folder holds one folder per vpack version; every file below a version
// folder, at any depth, becomes the object
//   <base path>/<version>/<path below the version folder>
// in the variant's bucket, with "/" between folders whatever the backup's
// origin. A version folder that fails is logged and left, and the next one
// is still uploaded; what was uploaded stays.
//
// A preview opens every file as the upload would, logs it with its object
// key and size ("Vpack file"), and uploads nothing; in place of the first
// upload it makes one signed read-only request on the bucket
// (awss3::CheckBucket), so wrong credentials or a missing bucket fail the
// version folders the uploads would have failed.
// A verification asks the store for each file's object (HEAD, never reading
// it back) and counts it verified, missing, or different by its size or by
// the ETag the upload would have given it; it uploads nothing either.

#include <string>

#include "common/awss3/client.h"
#include "errors/error.h"
#include "vx8importer/inventory/import_outcome.h"
#include "vx8importer/inventory/progress_meter.h"
#include "vx8importer/product/vpack/vpack_variant.h"

namespace vpack {

class VpackImporter {
 public:
  VpackImporter(const awss3::Client& client, Variant variant, vx8importer::Pass pass = vx8importer::Pass::kImport)
      : client_(client), variant_(variant), pass_(pass) {}

  // Uploads the files of every version folder of `product_vpack_folder`, in
  // name order; plain files beside the version folders are passed over.
  // Fails only when the folder cannot be listed ("failed to read vpack
  // directory: ..."). Files are streamed from disk one after another; the
  // bytes of each go to `progress` once it is uploaded. The outcome counts
  // the files and bytes uploaded and the version folders that failed.
  Result<vx8importer::VpackOutcome> ImportVpack(const std::string& product_vpack_folder,
                                                vx8importer::ProgressMeter& progress) const;

 private:
  const awss3::Client& client_;
  Variant variant_;
  vx8importer::Pass pass_;
};

}  // namespace vpack
