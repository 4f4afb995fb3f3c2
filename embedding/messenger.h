// Named channels between the host side and the application side of one
// engine. Messages are delivered through the event loop, never re-entrantly;
// replies are routed back to the sender the same way.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <QByteArray>

namespace embedding {

// Called once with the reply bytes; an empty reply means "not implemented". A
// reply that the handler drops unanswered answers empty.
using BinaryReply = std::function<void(const QByteArray& reply)>;
// Receives a message and the means to answer it (at most once).
using BinaryMessageHandler = std::function<void(const QByteArray& message, BinaryReply reply)>;

class BinaryMessenger {
 public:
  virtual ~BinaryMessenger() = default;
  // Queues `message` for the other side's handler of `channel`. `reply`, when
  // given, is called later on the event loop. A message to a channel without a
  // handler on the host side is answered empty; messages to the application side
  // are kept until the application sets its handler.
  virtual void send(const std::string& channel, const QByteArray& message,
                    BinaryReply reply = nullptr) = 0;
  // One handler per channel per side; a null handler removes it.
  virtual void setMessageHandler(const std::string& channel, BinaryMessageHandler handler) = 0;
};

// The two connected ends. Destroying the pair drops what is still in flight:
// no handler or reply runs afterwards, and answering a held reply does nothing.
// A handler may destroy the pair.
class MessengerPair {
 public:
  MessengerPair();
  ~MessengerPair();
  MessengerPair(const MessengerPair&) = delete;
  MessengerPair& operator=(const MessengerPair&) = delete;

  BinaryMessenger& host();
  BinaryMessenger& app();

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace embedding
