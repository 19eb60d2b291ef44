#include "vx8importer/product/vpack/vpack_importer.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>

#include <fmt/format.h>

#include "common/awss3/bucket_check.h"
#include "common/awss3/input_file.h"
#include "common/awss3/stored_object.h"
#include "common/awss3/uploader.h"
#include "commons/fsutil/folder.h"
#include "commons/pathutil/path.h"
#include "logger/logger.h"
#include "vx8importer/product/vpack/folder_walk.h"

namespace vpack {
namespace {

// The file's path below the version folder, with "/" for every backslash.
Result<std::string> RelativeKeyPath(const std::string& version_path, const std::string& path) {
  const std::filesystem::path relative = std::filesystem::path(path).lexically_relative(version_path);
  if (relative.empty() || *relative.begin() == "..") {
    return FailWrap(fmt::format("failed to get relative path for {}", path),
                    errors::Error(fmt::format("{} is not below {}", path, version_path)));
  }
  std::string text = relative.generic_string();
  std::ranges::replace(text, '\\', '/');
  return text;
}

// What one file of a version folder gives: its object key and size, and in
// a verification how the stored object differs from the upload's, if at all.
struct FileUpload {
  std::string key;
  std::uint64_t size = 0;
  std::optional<vx8importer::Difference> difference;
};

// The object store as one pass uses it: uploads, or looks at what it holds.
struct Store {
  const awss3::Uploader& uploader;
  const awss3::ObjectInspector& inspector;
};

// How the object under `key` differs from what `uploader`'s upload of `file`
// would make: missing, or its size or ETag named as different. Large objects
// are never read back: the ETag is worked out from the file, by the
// uploader's own plan of parts, and only when the sizes agree (a size that
// differs already tells the object is not the file's). A file whose size
// cannot be read fails the check rather than counting as a difference.
Result<std::optional<vx8importer::Difference>> CheckObject(const Store& store, std::string_view bucket,
                                                           const std::string& key, const awss3::InputFile& file) {
  Result<std::uint64_t> size = file.Size();
  if (!size) return Fail(size.error());
  Result<std::optional<awss3::StoredObject>> stored = store.inspector.Head(bucket, key);
  if (!stored) return Fail(stored.error());
  vx8importer::Difference difference{.collection = std::string(bucket), .identity = key};
  if (!stored->has_value()) return std::optional(std::move(difference));
  if ((*stored)->size != *size) {
    difference.keys.emplace_back("size");
    return std::optional(std::move(difference));
  }
  Result<std::string> etag = awss3::UploadETag(file, store.uploader.options());
  if (!etag) return Fail(etag.error());
  if ((*stored)->etag == *etag) return std::optional<vx8importer::Difference>();
  difference.keys.emplace_back("ETag");
  return std::optional(std::move(difference));
}

// Uploads one file under `s3_base_key`, its steps in the variant's order; a
// preview stops before the upload, a verification checks the stored object
// instead. The file is closed on every way out, after its upload.
Result<FileUpload> UploadFile(const Store& store, const Variant& variant, vx8importer::Pass pass,
                              const std::string& version_path, const std::string& s3_base_key,
                              const std::string& path) {
  std::optional<awss3::InputFile> file;
  auto open = [&]() -> Status {
    Result<awss3::InputFile> opened = awss3::InputFile::Open(path);
    if (!opened) return FailWrap(fmt::format("failed to open file {}", path), opened.error());
    file.emplace(std::move(*opened));
    return {};
  };
  if (variant.file_steps == FileSteps::kOpenThenRelativePath) {
    if (Status opened = open(); !opened) return Fail(opened.error());
  }
  Result<std::string> relative = RelativeKeyPath(version_path, path);
  if (!relative) return Fail(relative.error());
  if (variant.file_steps == FileSteps::kRelativePathThenOpen) {
    if (Status opened = open(); !opened) return Fail(opened.error());
  }
  FileUpload upload{.key = fmt::format("{}/{}", s3_base_key, *relative)};
  // The size as the upload finds it; a file that cannot say is counted as
  // empty rather than failing a file the upload itself may well manage.
  upload.size = file->Size().value_or(0);
  if (pass == vx8importer::Pass::kPreview) return upload;
  if (pass == vx8importer::Pass::kVerify) {
    auto checked = CheckObject(store, variant.bucket, upload.key, *file);
    if (!checked) return FailWrap(fmt::format("failed to check file {} in S3", path), checked.error());
    upload.difference = std::move(*checked);
    return upload;
  }
  if (Status uploaded = store.uploader.Upload(variant.bucket, upload.key, *file); !uploaded) {
    return FailWrap(fmt::format("failed to upload file {} to S3", path), uploaded.error());
  }
  return upload;
}

// The bytes of every file below the version folders of `folder`, for the
// progress line; what cannot be read is left out here and fails the upload.
std::uint64_t BytesBelow(const std::string& folder) {
  std::uint64_t total = 0;
  std::error_code failed;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, failed);
       !failed && it != std::filesystem::recursive_directory_iterator(); it.increment(failed)) {
    std::error_code unknown;
    if (it->is_regular_file(unknown)) total += it->file_size(unknown);
  }
  return total;
}

}  // namespace

Result<vx8importer::VpackOutcome> VpackImporter::ImportVpack(const std::string& product_vpack_folder,
                                                             vx8importer::ProgressMeter& progress) const {
  const awss3::Uploader uploader(client_);
  const awss3::ObjectInspector inspector(client_);
  const Store store{uploader, inspector};
  Result<std::vector<fsutil::FolderEntry>> entries = fsutil::ListFolder(product_vpack_folder);
  if (!entries) return FailWrap("failed to read vpack directory", entries.error());

  progress.StartUpload(product_vpack_folder, BytesBelow(product_vpack_folder));
  vx8importer::VpackOutcome outcome;
  // A preview's stand-in for the uploads: one signed read of the bucket,
  // asked when the first file would go there, failing every file as the
  // uploads would fail.
  std::optional<Status> bucket_reached;
  for (const fsutil::FolderEntry& entry : *entries) {
    if (!entry.is_folder) continue;
    const std::string& version = entry.name;
    const std::string version_path = pathutil::JoinPath({product_vpack_folder, version});
    const std::string s3_base_key = fmt::format("{}/{}", variant_.base_path, version);

    Status walked = WalkFiles(version_path, [&](const std::string& path) -> Status {
      Result<FileUpload> upload = UploadFile(store, variant_, pass_, version_path, s3_base_key, path);
      if (!upload) return Fail(upload.error());
      if (pass_ == vx8importer::Pass::kPreview) {
        if (!bucket_reached) bucket_reached = awss3::CheckBucket(client_, variant_.bucket);
        if (!*bucket_reached) {
          return FailWrap(fmt::format("failed to upload file {} to S3", path), bucket_reached->error());
        }
      }
      if (pass_ == vx8importer::Pass::kVerify) {
        if (upload->difference) {
          outcome.verification.CountDifference(std::move(*upload->difference));
        } else {
          outcome.verification.CountVerified();
        }
      }
      ++outcome.files;
      outcome.bytes += upload->size;
      progress.BytesDone(upload->size);
      if (pass_ == vx8importer::Pass::kPreview) {
        logger::Info("Vpack file", {logger::String("bucket", variant_.bucket), logger::String("key", upload->key),
                                    logger::Int("size", static_cast<std::int64_t>(upload->size))});
      }
      return {};
    });
    if (!walked) {
      ++outcome.failed_folders;
      logger::Error("Failed to walk through vpack directory",
                    {logger::String("version", version), logger::Err(walked.error())});
      continue;
    }
    if (pass_ == vx8importer::Pass::kImport) {
      logger::Info("Successfully uploaded vpack files to S3",
                   {logger::String("version", version), logger::String("s3BaseKey", s3_base_key)});
    }
  }
  return outcome;
}

}  // namespace vpack
