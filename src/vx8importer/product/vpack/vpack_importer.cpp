#include "vx8importer/product/vpack/vpack_importer.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>

#include <fmt/format.h>

#include "common/awss3/bucket_check.h"
#include "common/awss3/input_file.h"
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

// What one file of a version folder gives: its object key and size.
struct FileUpload {
  std::string key;
  std::uint64_t size = 0;
};

// Uploads one file under `s3_base_key`, its steps in the variant's order; a
// preview stops before the upload. The file is closed on every way out,
// after its upload.
Result<FileUpload> UploadFile(const awss3::Uploader& uploader, const Variant& variant, vx8importer::Pass pass,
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
  if (Status uploaded = uploader.Upload(variant.bucket, upload.key, *file); !uploaded) {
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
      Result<FileUpload> upload = UploadFile(uploader, variant_, pass_, version_path, s3_base_key, path);
      if (!upload) return Fail(upload.error());
      if (pass_ == vx8importer::Pass::kPreview) {
        if (!bucket_reached) bucket_reached = awss3::CheckBucket(client_, variant_.bucket);
        if (!*bucket_reached) {
          return FailWrap(fmt::format("failed to upload file {} to S3", path), bucket_reached->error());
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
