#pragma once

// Assembles the run options from the command line, the MongoDB options and
// the environment (object-store credentials).

#include <string>

#include "app/command_line.h"
#include "common/options/options.h"

namespace app {

inline constexpr const char* kS3Region = "us-east-1";
inline constexpr const char* kS3DefaultAccessKeyID = "vx8-importer";

// The object store lives under the console: "<baseURL>/vantor/files", with
// any trailing "/" of the base URL dropped so the path holds no "//". The access key id comes from AWS_ACCESS_KEY_ID
// (default "vx8-importer"), the secret from AWS_SECRET_ACCESS_KEY (no
// default; empty when unset).
options::AWSS3Options NewAWSS3Options(const std::string& base_url);

// `archive_password` as ReadArchivePassword found it (archive_password.h).
options::Options BuildOptions(const CommandLine& command_line, options::MongoOptions mongo,
                              std::string archive_password);

}  // namespace app
