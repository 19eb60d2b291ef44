#pragma once

// A scanning-service instance in the platform-wide inventory ("service" of
// "vantor_console"). Services are written only through
// ServiceRepository::UpsertOne, which names the keys it writes; `_id` comes
// from the store, and `serviceType`, `username`, `location` and `tags` are
// never written, so those of a stored service stay as they are.

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "common/document/object_id.h"
#include "common/fieldtable/field_table.h"
#include "vx8importer/product/vantor/tag.h"

namespace vantor {

struct Service {
  std::optional<document::ObjectId> ID;
  std::string AccountID;
  std::string ServiceID;
  std::string ServiceName;
  std::string ServiceType;
  std::string ProductType;
  std::string OS;
  std::string Username;
  std::string GroupID;
  std::string DeploymentID;
  std::string VpackVersion;
  std::string HealthStatus;
  std::string Status;
  std::string Location;
  std::string Version;
  std::string LocalIP;
  std::int64_t LastSeen = 0;    // ms time
  std::int64_t LastReport = 0;  // ms time
  std::optional<std::vector<std::string>> HealthStatusMessage;  // written as null when absent
  std::optional<std::vector<Tag>> Tags;
};

constexpr auto DocumentFields(std::type_identity<Service>) {
  using fieldtable::Field, fieldtable::kInt64, fieldtable::kOmitEmpty;
  return fieldtable::Table("Service",
                           Field("_id", &Service::ID, kOmitEmpty),  // the store assigns it
                           Field("account_id", &Service::AccountID),
                           Field("serviceID", &Service::ServiceID),
                           Field("serviceName", &Service::ServiceName),
                           Field("serviceType", &Service::ServiceType),
                           Field("productType", &Service::ProductType),
                           Field("os", &Service::OS),
                           Field("username", &Service::Username),
                           Field("groupID", &Service::GroupID),
                           Field("deploymentID", &Service::DeploymentID),
                           Field("vpackVersion", &Service::VpackVersion),
                           Field("healthStatus", &Service::HealthStatus),
                           Field("status", &Service::Status),
                           Field("location", &Service::Location),
                           Field("version", &Service::Version),
                           Field("localIP", &Service::LocalIP),
                           Field("lastSeen", &Service::LastSeen, kInt64),
                           Field("lastReport", &Service::LastReport, kInt64),
                           Field("healthStatusMessage", &Service::HealthStatusMessage),
                           Field("tags", &Service::Tags));
}

}  // namespace vantor
