/*
 * Reuses the most recently returned idle handle and creates one only when none is idle, so the
 * pool grows to the largest number leased at once.
 */
#include "common/awss3/connection_pool.h"

namespace awss3 {

Connection::Connection() : handle_(curl_easy_init()) {}

Connection::~Connection() { curl_easy_cleanup(handle_); }

ConnectionPool::Lease ConnectionPool::Take() {
  std::unique_ptr<Connection> connection;
  {
    std::lock_guard lock(mutex_);
    if (!idle_.empty()) {
      connection = std::move(idle_.back());
      idle_.pop_back();
    }
  }
  // Created outside the lock, so other threads need not wait for it.
  if (!connection) connection = std::make_unique<Connection>();
  return Lease(*this, std::move(connection));
}

void ConnectionPool::GiveBack(std::unique_ptr<Connection> connection) {
  if (!connection) return;
  std::lock_guard lock(mutex_);
  idle_.push_back(std::move(connection));
}

}  // namespace awss3
