// The bare stop-and-wait ping-pong that transfer benchmarks hold a transfer
// against, and the socket helpers of their child processes: a frame as long
// as a data block's out, an answer as long as a dataAck back, each waiting
// for the one before.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "common/peer_runs.h"

namespace bench_runs {

inline constexpr std::size_t kDataBlock = 65536;
// A data frame: header, nonce, the block, tag.
inline constexpr std::size_t kPingBytes = 5 + 12 + kDataBlock + 16;
// A dataAck frame of a short file name and sizes.
inline constexpr std::size_t kPongBytes = 125;

inline bool readAll(int fd, char* data, std::size_t length) {
  while (length > 0) {
    const ssize_t got = ::recv(fd, data, length, 0);
    if (got <= 0) return false;
    data += got;
    length -= static_cast<std::size_t>(got);
  }
  return true;
}

inline void noDelay(int fd) {
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// A listening socket on every address; prints "port N".
inline int listenAndPrintPort() {
  const int server = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  socklen_t length = sizeof address;
  if (server < 0 || ::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(server, 1) != 0 || ::getsockname(server, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::perror("listen");
    return -1;
  }
  std::printf("port %d\n", ntohs(address.sin_port));
  std::fflush(stdout);
  return server;
}

inline int connectTo(const char* host, const char* port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(std::atoi(port)));
  if (fd < 0 || ::inet_pton(AF_INET, host, &address.sin_addr) != 1 ||
      ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    std::perror("connect");
    return -1;
  }
  return fd;
}

// --ping-server: answers each ping of one connection with a pong.
inline int pingServer() {
  const int server = listenAndPrintPort();
  const int connection = server < 0 ? -1 : ::accept(server, nullptr, nullptr);
  if (connection < 0) return 1;
  noDelay(connection);
  std::vector<char> ping(kPingBytes), pong(kPongBytes, 'a');
  while (readAll(connection, ping.data(), ping.size())) {
    if (!writeAll(connection, pong.data(), pong.size())) return 1;
  }
  return 0;
}

// --ping-client HOST PORT N: N pings, each waiting for its pong; prints
// "seconds S" of the N round trips.
inline int pingClient(const char* host, const char* port, const char* count) {
  const int socket = connectTo(host, port);
  if (socket < 0) return 1;
  noDelay(socket);
  std::vector<char> ping(kPingBytes, 'p'), pong(kPongBytes);
  const long long n = std::atoll(count);
  const auto start = std::chrono::steady_clock::now();
  for (long long i = 0; i < n; ++i) {
    if (!writeAll(socket, ping.data(), ping.size()) || !readAll(socket, pong.data(), pong.size())) {
      std::perror("ping");
      return 1;
    }
  }
  std::printf("seconds %.6f\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  return 0;
}

}  // namespace bench_runs
