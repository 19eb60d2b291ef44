#pragma once

// The run options: built once from the command line, the environment and the
// installation's database properties file, then only read. The store clients
// and the orchestrator take what they need from here.

#include <chrono>
#include <cstdint>
#include <string>

namespace options {

// The installation's MongoDB server.
struct MongoOptions {
  std::string Host;          // host:port
  std::string AuthDatabase;  // database that holds the user
  std::string User;
  std::string Password;
  std::string ReadPreference;  // used as the read concern level
};

// The installation's Redis server. A zero or empty field leaves the client's
// own default in force.
struct RedisOptions {
  std::string Address;  // host:port
  std::string Username;
  std::string Password;
  int DB = 0;
  int MaxRetries = 0;
  int PoolSize = 0;
  std::chrono::nanoseconds PoolTimeout{0};
  std::chrono::nanoseconds DialTimeout{0};
};

// The installation's S3-compatible object store.
struct AWSS3Options {
  std::string Region;
  std::string ClientID;      // access key id
  std::string ClientSecret;  // secret access key
  std::string BaseEndpoint;  // "<baseURL>/vantor/files"
};

// How the run shares out its work: `NumOfWorkers` instance workers for the
// product inventory (inventory/instance_workers.h; one or none imports in
// sequence). The retry counts are accepted and kept for the command line's
// sake: the run retries nothing on its own.
struct PerformanceOptions {
  std::uint64_t NumOfWorkers = 0;
  std::uint64_t MaxRetries = 0;
  std::uint64_t RetryDelay = 0;  // seconds
};

struct EncryptionOptions {
  std::string Password;  // the backup archive's password
};

// Each record is held by value, so none can be missing; the record names
// double as the member names, hence the qualified types.
struct Options {
  options::MongoOptions MongoOptions;
  options::RedisOptions RedisOptions;
  options::AWSS3Options AWSS3Options;
  options::PerformanceOptions PerformanceOptions;
  options::EncryptionOptions EncryptionOptions;
  std::string InputFile;
  std::string BaseURL;
  std::string VantorSetupURL;
  // A pre-flight run: everything that reads, nothing that writes.
  bool DryRun = false;
  // A proof of migration: compares what the target holds with what a run
  // writes, and writes nothing.
  bool Verify = false;
  // The journal of the records in flight, beside the run lock; empty: the
  // run keeps none.
  std::string RecordsJournalFile;
};

}  // namespace options
