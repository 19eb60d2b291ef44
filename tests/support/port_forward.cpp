/*
 * Relays TCP connections between two loopback ports, with one thread accepting and one more per
 * connection copying bytes both ways. Accept registers each socket pair and its thread under the
 * mutex. Close uses those lists to cut the connections and wait for the threads, after which Open
 * can start again.
 */
#include "port_forward.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

namespace testsupport {
namespace {

sockaddr_in Loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

}  // namespace

Status PortForward::Open() {
  if (listener_ >= 0) return {};
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int yes = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  const sockaddr_in address = Loopback(from_);
  if (::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, 64) != 0) {
    // Saved at once, because close may overwrite errno before the message is built.
    const int error = errno;
    ::close(listener);
    return Fail("listen on 127.0.0.1:" + std::to_string(from_) + ": " + std::strerror(error));
  }
  // Cleared before the thread starts, since Accept gives up as soon as it sees the flag set after
  // an earlier Close.
  closing_ = false;
  listener_ = listener;
  acceptor_ = std::thread([this, listener] { Accept(listener); });
  return {};
}

void PortForward::Close() {
  if (listener_ < 0) return;
  // Set before the shutdown, which wakes the blocked accept.
  closing_ = true;
  ::shutdown(listener_, SHUT_RDWR);
  // Once the acceptor has ended, no relay can be added, so the lists taken below are complete. The
  // listener is closed only after that, so its number can't be reused under a running accept.
  acceptor_.join();
  ::close(listener_);
  listener_ = -1;
  std::vector<std::thread> relays;
  {
    const std::lock_guard lock(mutex_);
    for (int socket : open_sockets_) ::shutdown(socket, SHUT_RDWR);
    // Moved out so the joins happen without the mutex: each relay locks it to finish, and joining
    // while holding it would deadlock.
    relays.swap(relays_);
  }
  for (std::thread& relay : relays) relay.join();
}

void PortForward::Accept(int listener) {
  for (;;) {
    const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0 && errno == EINTR) continue;
    if (client < 0 || closing_) {
      if (client >= 0) ::close(client);
      return;
    }
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = Loopback(to_);
    if (::connect(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      ::close(server);
      ::close(client);
      continue;
    }
    const std::lock_guard lock(mutex_);
    open_sockets_.push_back(client);
    open_sockets_.push_back(server);
    relays_.emplace_back([this, client, server] { Relay(client, server); });
  }
}

void PortForward::Relay(int client, int server) {
  pollfd ends[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
  char buffer[65536];
  for (bool open = true; open && !closing_;) {
    // The 200 ms timeout lets an idle relay check closing_ again.
    if (::poll(ends, 2, 200) < 0 && errno != EINTR) break;
    for (int i = 0; i < 2 && open; ++i) {
      if ((ends[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      // Data read from one end goes to the other, 1 - i. End of stream, an error or a short send
      // ends both directions.
      const ssize_t n = ::read(ends[i].fd, buffer, sizeof buffer);
      // Without MSG_NOSIGNAL, an end that has just closed would end the whole
      // test binary with SIGPIPE rather than this relay.
      open = n > 0 && ::send(ends[1 - i].fd, buffer, static_cast<std::size_t>(n), MSG_NOSIGNAL) == n;
    }
  }
  // Removing and closing under one lock keeps Close from shutting down a descriptor number that
  // has since been reused.
  const std::lock_guard lock(mutex_);
  for (int socket : {client, server}) {
    std::erase(open_sockets_, socket);
    ::close(socket);
  }
}

}  // namespace testsupport
