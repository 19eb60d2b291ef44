#include "vx8importer/product/vpack/vpack_importer.h"

#include <algorithm>
#include <filesystem>
#include <optional>

#include <fmt/format.h>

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

// Uploads one file under `s3_base_key`, its steps in the variant's order.
// The file is closed on every way out, after its upload.
Status UploadFile(const awss3::Uploader& uploader, const Variant& variant, const std::string& version_path,
                  const std::string& s3_base_key, const std::string& path) {
  std::optional<awss3::InputFile> file;
  auto open = [&]() -> Status {
    Result<awss3::InputFile> opened = awss3::InputFile::Open(path);
    if (!opened) return FailWrap(fmt::format("failed to open file {}", path), opened.error());
    file.emplace(std::move(*opened));
    return {};
  };
  if (variant.file_steps == FileSteps::kOpenThenRelativePath) {
    if (Status opened = open(); !opened) return opened;
  }
  Result<std::string> relative = RelativeKeyPath(version_path, path);
  if (!relative) return Fail(relative.error());
  if (variant.file_steps == FileSteps::kRelativePathThenOpen) {
    if (Status opened = open(); !opened) return opened;
  }
  const std::string key = fmt::format("{}/{}", s3_base_key, *relative);
  if (Status uploaded = uploader.Upload(variant.bucket, key, *file); !uploaded) {
    return FailWrap(fmt::format("failed to upload file {} to S3", path), uploaded.error());
  }
  return {};
}

}  // namespace

Status VpackImporter::ImportVpack(const std::string& product_vpack_folder) const {
  const awss3::Uploader uploader(client_);
  Result<std::vector<fsutil::FolderEntry>> entries = fsutil::ListFolder(product_vpack_folder);
  if (!entries) return FailWrap("failed to read vpack directory", entries.error());

  for (const fsutil::FolderEntry& entry : *entries) {
    if (!entry.is_folder) continue;
    const std::string& version = entry.name;
    const std::string version_path = pathutil::JoinPath({product_vpack_folder, version});
    const std::string s3_base_key = fmt::format("{}/{}", variant_.base_path, version);

    Status walked = WalkFiles(version_path, [&](const std::string& path) {
      return UploadFile(uploader, variant_, version_path, s3_base_key, path);
    });
    if (!walked) {
      logger::Error("Failed to walk through vpack directory",
                    {logger::String("version", version), logger::Err(walked.error())});
      continue;
    }
    logger::Info("Successfully uploaded vpack files to S3",
                 {logger::String("version", version), logger::String("s3BaseKey", s3_base_key)});
  }
  return {};
}

}  // namespace vpack
