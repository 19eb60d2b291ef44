#pragma once

// Changes to the installation's object store made behind an import's back:
// an object deleted, or its content replaced. Requests are signed like the
// importer's (path-style, Signature Version 4 with the stack's credentials).

#include <string>

#include "errors/error.h"

namespace e2e {

struct ObjectStoreAccess {
  std::string endpoint;  // "<console>/vantor/files"
  std::string access_key_id;
  std::string secret_access_key;
};

Status DeleteObject(const ObjectStoreAccess& store, const std::string& bucket, const std::string& key);
Status PutObject(const ObjectStoreAccess& store, const std::string& bucket, const std::string& key,
                 const std::string& content);

}  // namespace e2e
