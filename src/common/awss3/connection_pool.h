#pragma once

// libcurl easy handles kept from one request to the next, so that each keeps
// its connection to the store open for the next request instead of opening a
// new one per part or per file. Uploads lease a handle for as long as they
// send through it and give it back afterwards; the pool is safe to share
// between threads.

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <vector>

namespace awss3 {

// One easy handle and the connection it holds open.
class Connection {
 public:
  Connection();
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  CURL* handle() const { return handle_; }

 private:
  CURL* handle_;
};

class ConnectionPool {
 public:
  // A connection taken from the pool, returned to it when the lease ends.
  class Lease {
   public:
    Lease(ConnectionPool& pool, std::unique_ptr<Connection> connection)
        : pool_(pool), connection_(std::move(connection)) {}
    ~Lease() { pool_.GiveBack(std::move(connection_)); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;

    Connection& operator*() const { return *connection_; }

   private:
    ConnectionPool& pool_;
    std::unique_ptr<Connection> connection_;
  };

  // An idle connection, or a new one when all are leased.
  Lease Take();

 private:
  void GiveBack(std::unique_ptr<Connection> connection);

  std::mutex mutex_;
  std::vector<std::unique_ptr<Connection>> idle_;
};

}  // namespace awss3
