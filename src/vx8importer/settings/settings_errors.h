#pragma once

// The named failures of the settings importers (registration code, mail
// settings, secure connection): what their constructors refuse, and how they
// report a backup file that could not be read.

#include <string_view>

#include "common/mongodb/client.h"
#include "errors/error.h"

namespace vx8importer {

inline const errors::Error ErrDataPathEmpty("vx8importer: dataPath cannot be empty");
inline const errors::Error ErrMongoClientNil("vx8importer: mongo client cannot be nil");
inline const errors::Error ErrOnpConfigNotFound("vx8importer: onp config not found");
inline const errors::Error ErrVX10ConfigNotFound("vx8importer: vx10 config not found");
// The backup's `serverUrl` is blank: the target's address and every device's
// would be cleared, so the secure connection step stops before any change.
inline const errors::Error ErrServerURLEmpty("vx8importer: serverUrl cannot be empty");

// What every settings importer's constructor checks, in this order: the data
// folder is not blank (ErrDataPathEmpty), the document-store client is not
// absent (ErrMongoClientNil: a client on an empty handle).
Status CheckImporterArguments(std::string_view data_path, const mongodb::Client& mongo_client);

// "vx8importer: settings file not found at <path>" when the loader found no
// file or no qualifying line (the loader's error stays reachable as the
// cause); "load vx8 settings: <cause>" for any other failure.
errors::Error SettingsLoadError(std::string_view path, const errors::Error& cause);

// The same for "certificate.json": "vx8importer: certificates file not found
// at <path>" or "load vx8 certificates: <cause>".
errors::Error CertificatesLoadError(std::string_view path, const errors::Error& cause);

}  // namespace vx8importer
