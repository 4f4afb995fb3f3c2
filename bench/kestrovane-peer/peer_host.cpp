/*
 * Builds the host's PlatformHandler on the host end of an in-memory messenger pair, with desktop
 * services that do nothing outside the process: the clipboard keeps text in memory, launching and
 * revealing report failure, and keep-awake requests are ignored.
 */
#include "peer_host.h"

#include "os/host_services.h"

namespace peer {

namespace {

class MemoryClipboard : public os::Clipboard {
 public:
  Result WriteText(const QString& text) override {
    _text = text;
    return Result::written;
  }

 private:
  QString _text;
};

class NoLauncher : public os::DesktopLauncher {
 public:
  bool Open(const QUrl&) override { return false; }
};

class NoRevealer : public os::FileRevealer {
 public:
  bool Reveal(const QString&) override { return false; }
};

class NoKeepAwake : public os::KeepAwake {
 public:
  void SetRequired(bool) override {}
};

}  // namespace

PeerHost::PeerHost() {
  HostServices services{std::make_shared<MemoryClipboard>(), std::make_shared<NoLauncher>(),
                        std::make_shared<NoRevealer>(), std::make_shared<NoKeepAwake>()};
  // _engine is declared before _handler, so it is built first and destroyed after the handler that
  // uses it.
  _handler = std::make_unique<PlatformHandler>(_engine, nullptr, std::move(services));
}

PeerHost::~PeerHost() = default;

embedding::BinaryMessenger& PeerHost::appMessenger() { return _engine.pair.app(); }

QString PeerHost::receiveFolder() const { return _handler->ReceiveFolderPath(); }

}  // namespace peer
