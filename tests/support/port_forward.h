#pragma once

// A loopback port relayed to another loopback port, which a test can close
// and open again: closed, the port refuses connections and every relayed
// connection is cut, as when the server behind it goes away; opened again,
// the same server is reached with everything it holds.
//
//   testsupport::PortForward mongo(30001, (*mongod)->port());
//   ASSERT_TRUE(mongo.Open()) << ...;   // the installation's port now reaches the stand-in
//   mongo.Close();                      // "the database went away"

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "errors/error.h"

namespace testsupport {

class PortForward {
 public:
  PortForward(int from, int to) : from_(from), to_(to) {}
  ~PortForward() { Close(); }
  PortForward(const PortForward&) = delete;
  PortForward& operator=(const PortForward&) = delete;

  // Listens on 127.0.0.1:from; fails when the port is taken.
  Status Open();
  // Stops listening and cuts every relayed connection; nothing is left
  // running when it returns.
  void Close();

 private:
  void Accept(int listener);
  void Relay(int client, int server);

  int from_;
  int to_;
  int listener_ = -1;
  std::thread acceptor_;
  std::atomic<bool> closing_ = false;
  std::mutex mutex_;  // guards the two lists below
  std::vector<int> open_sockets_;
  std::vector<std::thread> relays_;
};

}  // namespace testsupport
