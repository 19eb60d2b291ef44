#pragma once

// The three ways of putting files into the object store that the upload
// benchmark compares: the tool's uploader (this program run again as a
// child), boto3's upload_file and curl's single PUT per file. Each uploads a
// whole set in one process, one file after another, under its own key prefix.

#include <string>
#include <vector>

#include "common/awss3/uploader.h"
#include "errors/error.h"
#include "upload_files.h"
#include "child_process.h"

namespace bench {

// Where the uploads go: the console's object-store front.
struct UploadTarget {
  std::string endpoint;
  std::string bucket;
  std::string region;
  std::string access_key_id;
  std::string secret_access_key;
  // The tool's uploader uses these; boto3 and curl keep their own settings.
  awss3::UploaderOptions uploader_options;
};

enum class Contender { kUploader, kBoto3, kCurl };

inline const std::vector<Contender>& AllContenders() {
  static const std::vector<Contender> all = {Contender::kUploader, Contender::kBoto3, Contender::kCurl};
  return all;
}

std::string ContenderName(Contender contender);

// Uploads `set` with `contender`; its list, configuration and output files go
// to `work_dir`. Fails when any file was not stored.
Result<ProcessCost> RunContender(Contender contender, const UploadTarget& target, const UploadSet& set,
                                 const std::string& work_dir);

// The uploader's side: the arguments RunContender passes, after the program
// name. Returns the process exit status.
int RunUploaderChild(const std::vector<std::string>& args);
bool IsUploaderChild(const std::vector<std::string>& args);

}  // namespace bench
