// The host half of a peer, without a desktop: the host's own channel
// dispatcher on the host end of a messenger pair, with desktop services that
// touch nothing outside the peer (its clipboard is a value in memory).
#pragma once

#include <functional>
#include <memory>

#include "channel/platform_handler.h"
#include "embedding/engine.h"
#include "embedding/messenger.h"

namespace peer {

class PeerHost {
 public:
  PeerHost();
  ~PeerHost();
  PeerHost(const PeerHost&) = delete;
  PeerHost& operator=(const PeerHost&) = delete;

  // Where the application side (PlatformService) sends its requests.
  embedding::BinaryMessenger& appMessenger();
  // Where the host publishes received items.
  QString receiveFolder() const;

 private:
  class Engine : public embedding::Engine {
   public:
    embedding::BinaryMessenger& messenger() override { return pair.host(); }
    void setNextFrameCallback(std::function<void()> callback) override {}
    void reloadSystemFonts() override {}
    embedding::MessengerPair pair;
  };

  Engine _engine;
  std::unique_ptr<PlatformHandler> _handler;
};

}  // namespace peer
