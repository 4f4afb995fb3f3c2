// The host's real channel dispatcher, PlatformHandler, on the host end of a
// messenger pair, over fake desktop services and without a main window: the
// application's side talks to it through app() as it would to the program.
// The folders it uses come from the process's environment, as in the program.
#pragma once

#include "channel/platform_handler.h"
#include "embedding/messenger.h"
#include "tests/support/fake_engine.h"
#include "tests/support/fake_services.h"

namespace test_support {

class HostEnd {
 public:
  HostEnd() = default;
  HostEnd(const HostEnd&) = delete;
  HostEnd& operator=(const HostEnd&) = delete;

  embedding::BinaryMessenger& app() { return _engine.pair.app(); }
  // The host's own end, for events that the desktop's code would send.
  embedding::BinaryMessenger& host() { return _engine.pair.host(); }
  PlatformHandler& handler() { return _handler; }
  const PlatformHandler& handler() const { return _handler; }

  // What the handler asked of the desktop; set their results before asking.
  FakeServices services;

 private:
  FakeEngine _engine;
  PlatformHandler _handler{_engine, nullptr, services.bundle()};
};

}  // namespace test_support
