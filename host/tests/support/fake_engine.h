// An engine without a view: only the messenger between host and application,
// for testing the host's channel side.
#pragma once

#include <functional>

#include "embedding/engine.h"
#include "embedding/messenger.h"

namespace test_support {

class FakeEngine : public embedding::Engine {
 public:
  embedding::BinaryMessenger& messenger() override { return pair.host(); }
  void setNextFrameCallback(std::function<void()> callback) override { nextFrame = std::move(callback); }
  void reloadSystemFonts() override { ++fontReloads; }

  embedding::MessengerPair pair;
  std::function<void()> nextFrame;
  int fontReloads = 0;
};

}  // namespace test_support
