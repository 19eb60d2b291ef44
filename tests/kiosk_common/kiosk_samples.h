#pragma once

// Backup inventory records of kiosks and kiosk groups as "instance.json" and
// "group.json" hold them, for the record and conversion tests.

namespace kiosktest {

// A kiosk with every key: a licence with terms, settings, messages, and disk
// figures of which the total needs 64 bits.
inline constexpr const char* kKioskRecord = R"({
  "id": "k-0001", "name": "lobby-kiosk-01", "url": "https://lobby-kiosk-01:9443",
  "settings": [{"path": "kiosk/scan.json", "data": "{\"mode\":\"fast\"}", "sha256": "ab12cd"}],
  "settingsStatus": "APPLIED", "settingsType": "BY_GROUP", "settingsVersion": "3",
  "version": "4.1.0", "vpackEnabled": true, "deploymentId": "DEP-K-1", "productType": "KIOSK",
  "status": "online", "ip": "203.0.113.7",
  "enrolledAt": 1700000000123, "lastReported": 1700000300456, "lastSeen": 1700000600789,
  "license": {"deploymentId": "LIC-DEP-1", "expiration": 1767225600000, "licenseType": "subscription",
              "productName": "Kiosk Pro", "licensedEngines": ["av", "dlp"], "productId": "PROD-7",
              "maxDeviceCount": 25},
  "groupId": "grp-lobby", "accountId": "backup-account", "isReported": true, "apiKey": "kiosk-api-key-5ec2e7",
  "vpackVersion": "2025.2.1", "isApplied": true, "statusCode": 2, "statusMessages": ["disk almost full"],
  "configVersion": {"major": 1, "minor": 2, "revision": 3}, "isOutdatedConfig": true,
  "hardwareInfo": {"diskUsageMb": 51200, "diskTotalSpaceMb": 3000000000},
  "isCustomizedFromInstance": true
})";

// A kiosk group with every key; the backup calls it the default group.
inline constexpr const char* kGroupRecord = R"({
  "_id": "grp-lobby", "name": "Lobby", "description": "Front desk kiosks", "isDefault": true,
  "productType": "QJ5", "settings": [{"path": "kiosk/scan.json", "data": "{}", "sha256": "44136f"}],
  "productVersion": "5.0.1", "accountId": "backup-account", "lastUpdate": 1700001000000,
  "settingsVersion": "4", "vpackVersion": "2025.2.1", "configVersion": {"major": 2, "minor": 0, "revision": 1}
})";

}  // namespace kiosktest
