// Fakes of the desktop services, recording what the host asked of them.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QString>
#include <QStringList>
#include <QUrl>
#include <qcoro/qcorotimer.h>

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

// Answers at once, or, while `held`, once the test clears it.
class FakeLauncher : public os::DesktopLauncher {
 public:
  QCoro::Task<bool> Open(QUrl url) override {
    opened.push_back(url);
    while (held) {
      co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    }
    co_return result;
  }
  bool result = true;
  bool held = false;
  std::vector<QUrl> opened;
};

class FakeRevealer : public os::FileRevealer {
 public:
  QCoro::Task<bool> Reveal(QString path) override {
    revealed.push_back(path);
    co_return result;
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

// Answers each dialog with `choice` at once, or keeps its answer for the
// test to give later when `choice` is empty.
class FakeFileDialog : public os::FileDialog {
 public:
  struct Shown {
    QWidget* owner;
    bool folder;
    QString title;
  };
  void Choose(QWidget* owner, bool folder, const QString& title,
              std::function<void(QStringList)> done) override {
    shown.push_back({owner, folder, title});
    if (choice) {
      done(*choice);
    } else {
      pending = std::move(done);
    }
  }
  std::optional<QStringList> choice = QStringList();
  std::vector<Shown> shown;
  std::function<void(QStringList)> pending;
};

class FakeNotifications : public os::Notifications {
 public:
  struct Call {
    bool show;
    QString title;
    QString body;
    bool operator==(const Call&) const = default;
  };
  void Show(const QString& title, const QString& body) override { calls.push_back({true, title, body}); }
  void Clear() override { calls.push_back({false, {}, {}}); }
  void SetActivated(std::function<void()> activated) override { this->activated = std::move(activated); }
  std::vector<Call> calls;
  // What a click on the notification runs.
  std::function<void()> activated;
};

// One set of fakes and the bundle that hands them to the host.
struct FakeServices {
  std::shared_ptr<FakeClipboard> clipboard = std::make_shared<FakeClipboard>();
  std::shared_ptr<FakeLauncher> launcher = std::make_shared<FakeLauncher>();
  std::shared_ptr<FakeRevealer> revealer = std::make_shared<FakeRevealer>();
  std::shared_ptr<FakeKeepAwake> keepAwake = std::make_shared<FakeKeepAwake>();
  std::shared_ptr<FakeFileDialog> fileDialog = std::make_shared<FakeFileDialog>();
  std::shared_ptr<FakeNotifications> notifications = std::make_shared<FakeNotifications>();
  // No system bus unless a test gives one.
  os::BusProvider systemBus = [] { return std::optional<QDBusConnection>(); };
  // Whether the desktop has a notification area; a test may take it away.
  std::shared_ptr<bool> notificationArea = std::make_shared<bool>(true);

  HostServices bundle() const {
    const auto area = [area = notificationArea] { return *area; };
    return HostServices{clipboard, launcher, revealer, keepAwake, fileDialog, notifications, systemBus, area};
  }
};

}  // namespace test_support
