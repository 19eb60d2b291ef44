#include "common/mongodb/client.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "logger/logger.h"

namespace mongodb {
namespace {

constexpr int32_t kOperationTimeoutMs = 60'000;

// The driver writes its own log lines to standard output by default,
// debug chatter included. Only its warnings and errors matter to an
// operator, and they go into the program's structured log. Failures of
// operations reach the caller as errors anyway.
void LogDriverMessage(mongoc_log_level_t level, const char* domain, const char* message, void*) {
  if (level > MONGOC_LOG_LEVEL_WARNING) return;
  const logger::Fields fields = {logger::String("domain", domain), logger::String("message", message)};
  if (level == MONGOC_LOG_LEVEL_WARNING) {
    logger::Warn("MongoDB driver warning", fields);
  } else {
    logger::Error("MongoDB driver error", fields);
  }
}

// libmongoc must be initialised once per process before first use and
// cleaned up once at its end; a function-local static gives both.
void EnsureDriverInitialised() {
  struct Driver {
    Driver() {
      mongoc_log_set_handler(&LogDriverMessage, nullptr);
      mongoc_init();
    }
    ~Driver() { mongoc_cleanup(); }
  };
  static Driver driver;
}

// The host goes into a connection string, where '@', '/', '?' and ',' would
// change what it says (credentials, options, more seeds). Accept only what a
// host name, an IPv4 or bracketed IPv6 address and a port are made of.
bool IsPlainHostPort(std::string_view host) {
  if (host.empty()) return false;
  for (char c : host) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '.' || c == '-' || c == '_' || c == ':' || c == '[' || c == ']';
    if (!ok) return false;
  }
  return true;
}

errors::Error ConnectError(std::string_view what) { return errors::Error("connect mongo: " + std::string(what)); }

Result<UriHandle> BuildUri(std::string_view host, std::string_view user, std::string_view password,
                           std::string_view auth_database, std::string_view read_concern_level) {
  if (!IsPlainHostPort(host)) return Fail(ConnectError("invalid host \"" + std::string(host) + "\""));

  bson_error_t error;
  UriHandle uri(mongoc_uri_new_with_error(("mongodb://" + std::string(host) + "/").c_str(), &error));
  if (!uri) return Fail(ConnectError(error.message));

  // Credentials are set field by field, never spliced into the string, so
  // no character of the password can break or extend the connection string.
  // The mechanism is left to negotiation (SCRAM-SHA-256 or SCRAM-SHA-1).
  if (!mongoc_uri_set_username(uri.get(), std::string(user).c_str()))
    return Fail(ConnectError("user name is not valid UTF-8"));
  if (!mongoc_uri_set_password(uri.get(), std::string(password).c_str()))
    return Fail(ConnectError("password is not valid UTF-8"));
  if (!mongoc_uri_set_auth_source(uri.get(), std::string(auth_database).c_str()))
    return Fail(ConnectError("authentication database is not valid UTF-8"));

  // TLS always, verifying the server's certificate and host name: against
  // the installation's CA bundle when one is named, else the system roots.
  mongoc_uri_set_option_as_bool(uri.get(), MONGOC_URI_TLS, true);
  if (const char* ca_file = std::getenv(kTlsCaFileVariable); ca_file != nullptr && *ca_file != '\0') {
    mongoc_uri_set_option_as_utf8(uri.get(), MONGOC_URI_TLSCAFILE, ca_file);
  }

  mongoc_uri_set_option_as_bool(uri.get(), MONGOC_URI_RETRYWRITES, false);
  // libmongoc has no single client-side operation time-out; a 60-second
  // limit on every socket read and write, and on a majority write waiting
  // for its acknowledgement, is the closest equivalent.
  mongoc_uri_set_option_as_int32(uri.get(), MONGOC_URI_SOCKETTIMEOUTMS, kOperationTimeoutMs);

  WriteConcernHandle write_concern(mongoc_write_concern_new());
  mongoc_write_concern_set_wmajority(write_concern.get(), kOperationTimeoutMs);
  mongoc_uri_set_write_concern(uri.get(), write_concern.get());

  if (!read_concern_level.empty()) {
    ReadConcernHandle read_concern(mongoc_read_concern_new());
    mongoc_read_concern_set_level(read_concern.get(), std::string(read_concern_level).c_str());
    mongoc_uri_set_read_concern(uri.get(), read_concern.get());
  }
  return uri;
}

Status PingOn(mongoc_client_t* client) {
  bson_t command = BSON_INITIALIZER;
  BSON_APPEND_INT32(&command, "ping", 1);
  ReadPrefsHandle primary(mongoc_read_prefs_new(MONGOC_READ_PRIMARY));
  bson_t reply;
  bson_error_t error;
  bool ok = mongoc_client_command_simple(client, "admin", &command, primary.get(), &reply, &error);
  bson_destroy(&reply);
  bson_destroy(&command);
  if (!ok) return Fail(errors::Wrap("ping mongo", ToError(error)));
  return {};
}

// A client on `uri` with the stable API version 1 and the driver's newer
// error reporting (server errors in their own domain); nothing is sent yet.
Result<ClientHandle> NewDriverClient(const mongoc_uri_t* uri) {
  bson_error_t error;
  ClientHandle client(mongoc_client_new_from_uri_with_error(uri, &error));
  if (!client) return Fail(ConnectError(error.message));
  mongoc_client_set_error_api(client.get(), MONGOC_ERROR_API_VERSION_2);
  ServerApiHandle api(mongoc_server_api_new(MONGOC_SERVER_API_V1));
  if (!mongoc_client_set_server_api(client.get(), api.get(), &error)) return Fail(ConnectError(error.message));
  return client;
}

}  // namespace

void Client::Release::operator()(mongoc_client_t* client) const noexcept {
  if (pool != nullptr) {
    mongoc_client_pool_push(pool, client);
  } else {
    mongoc_client_destroy(client);
  }
}

CollectionHandle Client::Collection(const std::string& database, const std::string& collection) const {
  if (!handle_) return {};
  return CollectionHandle(mongoc_client_get_collection(handle_.get(), database.c_str(), collection.c_str()));
}

Status Ping(const Client& client) {
  if (!client.get()) return Fail(ConnectError("no client"));
  return PingOn(client.get());
}

Status CheckServer(const Client& client) {
  if (!client.get()) return Fail(ConnectError("no client"));
  UriHandle uri(mongoc_uri_copy(mongoc_client_get_uri(client.get())));
  const auto timeout_ms = static_cast<int32_t>(kServerCheckTimeout.count());
  mongoc_uri_set_option_as_int32(uri.get(), MONGOC_URI_SERVERSELECTIONTIMEOUTMS, timeout_ms);
  mongoc_uri_set_option_as_int32(uri.get(), MONGOC_URI_CONNECTTIMEOUTMS, timeout_ms);
  mongoc_uri_set_option_as_int32(uri.get(), MONGOC_URI_SOCKETTIMEOUTMS, timeout_ms);
  auto probe = NewDriverClient(uri.get());
  if (!probe) return Fail(probe.error());
  return PingOn(probe->get());
}

Result<Client> NewClient(std::string_view host, std::string_view user, std::string_view password,
                         std::string_view auth_database, std::string_view read_concern_level) {
  EnsureDriverInitialised();

  auto uri = BuildUri(host, user, password, auth_database, read_concern_level);
  if (!uri) return Fail(uri.error());
  auto client = NewDriverClient(uri->get());
  if (!client) return Fail(client.error());

  // The driver connects lazily; the ping is the first round trip, so TLS,
  // authentication and reachability failures all surface here.
  if (auto pinged = PingOn(client->get()); !pinged) return Fail(pinged.error());
  return Client(std::move(*client));
}

void RemoveDriverCounters() {
  // No segment (counters off, or malloc taken instead) makes this a no-op.
  std::string name = "/";
  name.append(kDriverCountersPrefix).append(std::to_string(::getpid()));
  ::shm_unlink(name.c_str());
}

}  // namespace mongodb
