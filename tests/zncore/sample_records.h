#pragma once

// Backup records shared by the scanning-service tests, as the backup's
// inventory files hold them.

namespace scanningtest {

// A Core instance with two settings, a licence, status messages and a group.
inline constexpr const char* kInstanceWithLicense = R"({
  "id": "5f1a2b3c4d5e6f7a8b9c0d1e",
  "name": "core-east",
  "url": "https://core-east:8008",
  "settings": [
    {"path": "engines/av.json", "data": "eyJvbiI6dHJ1ZX0=", "sha256": "9f2a"},
    {"path": "scan/limits.json", "data": "e30=", "sha256": "44136f"}
  ],
  "settingsStatus": "APPLIED",
  "settingsType": "BY_GROUP",
  "settingsVersion": "7",
  "version": "5.2.0",
  "vpackEnabled": true,
  "deploymentId": "DEP-EAST-1",
  "productType": "ZNCORE",
  "status": "connected",
  "ip": "10.0.0.5",
  "enrolledAt": 1700000000000,
  "lastReported": 1700000300000,
  "lastSeen": 1700000600000,
  "groupId": "6a1b2c3d4e5f6a7b8c9d0e1f",
  "accountId": "backup-account",
  "isReported": true,
  "apiKey": "instance-access-key-0f3c",
  "vpackVersion": "2024.1.7",
  "isApplied": true,
  "statusCode": 501,
  "configVersion": {"major": 1, "minor": 2, "revision": 3},
  "isOutdatedConfig": true,
  "platform": "linux",
  "isCustomizedFromInstance": true,
  "license": {
    "deploymentId": "DEP-FROM-LICENSE",
    "expiration": 1893456000,
    "licenseType": "subscription",
    "productName": "Core Scanning",
    "licensedEngines": ["av", "dlp"],
    "productId": "PROD-9",
    "maxDeviceCount": 25
  },
  "statusMessages": ["disk almost full", "engine update pending"]
})";

// An instance without licence, group, settings or status messages.
inline constexpr const char* kInstanceWithoutLicense = R"({
  "id": "5f1a2b3c4d5e6f7a8b9c0d2f",
  "name": "core-west",
  "deploymentId": "DEP-WEST-1",
  "productType": "ZNCORE",
  "status": "pending",
  "statusCode": 200,
  "lastSeen": 1700000900000
})";

// A default group with settings.
inline constexpr const char* kGroupWithSettings = R"({
  "_id": "64AB00000000000000000001",
  "name": "Branch offices",
  "description": "All branch scanners",
  "isDefault": true,
  "productType": "ZNCORE",
  "settings": [
    {"path": "engines/av.json", "data": "eyJvbiI6ZmFsc2V9", "sha256": "77aa"},
    {"path": "scan/limits.json", "data": "e30=", "sha256": "44136f"}
  ],
  "productVersion": "5.2",
  "accountId": "backup-account",
  "lastUpdate": 1700001000000,
  "settingsVersion": "4",
  "vpackVersion": "2024.1.7",
  "configVersion": {"major": 2, "minor": 0, "revision": 1},
  "platformGroup": "linux"
})";

// A group without settings that is not the default.
inline constexpr const char* kGroupWithoutSettings = R"({
  "_id": "64ab00000000000000000002",
  "name": "Lab",
  "description": "Test machines",
  "isDefault": false,
  "productType": "ZNCORE",
  "lastUpdate": 1700002000000
})";

}  // namespace scanningtest
