// Fakes of the desktop services, recording what the host asked of them.
#pragma once

#include <memory>
#include <vector>

#include <QString>
#include <QUrl>

#include "os/host_services.h"

namespace test_support {

class FakeClipboard : public os::Clipboard {
 public:
  Result WriteText(const QString& text) override {
    written.push_back(text);
    return result;
  }
  Result result = Result::written;
  std::vector<QString> written;
};

class FakeLauncher : public os::DesktopLauncher {
 public:
  bool Open(const QUrl& url) override {
    opened.push_back(url);
    return result;
  }
  bool result = true;
  std::vector<QUrl> opened;
};

class FakeRevealer : public os::FileRevealer {
 public:
  bool Reveal(const QString& path) override {
    revealed.push_back(path);
    return result;
  }
  bool result = true;
  std::vector<QString> revealed;
};

class FakeKeepAwake : public os::KeepAwake {
 public:
  void SetRequired(bool value) override {
    calls.push_back(value);
    required = value;
  }
  bool required = false;
  std::vector<bool> calls;
};

// One set of fakes and the bundle that hands them to the host.
struct FakeServices {
  std::shared_ptr<FakeClipboard> clipboard = std::make_shared<FakeClipboard>();
  std::shared_ptr<FakeLauncher> launcher = std::make_shared<FakeLauncher>();
  std::shared_ptr<FakeRevealer> revealer = std::make_shared<FakeRevealer>();
  std::shared_ptr<FakeKeepAwake> keepAwake = std::make_shared<FakeKeepAwake>();

  HostServices bundle() const { return HostServices{clipboard, launcher, revealer, keepAwake}; }
};

}  // namespace test_support
