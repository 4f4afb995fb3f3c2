/*
 * Answers two receive-folder methods on the platform channel and nothing else.
 * prepareReceiveLocation returns locationReady. publishReceivedFile records the request, then
 * either answers an error when failPublish is set or renames the file into the receive folder
 * under a name not yet taken. Any other method is answered as not implemented. The channel sits
 * behind the forward-declared Channel struct, so the header needs only the messenger include.
 */
#include "tests/support/fake_receive_host.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "embedding/method_channel.h"
#include "embedding/platform_channel.h"

namespace test_support {

namespace {

// Gives an empty string when the arguments are not a map, the key is missing, or its value is not
// a string.
QString stringArgument(const embedding::Value& arguments, const char* key) {
  const auto* map = arguments.get<embedding::ValueMap>();
  if (!map) return {};
  const auto found = map->find(key);
  if (found == map->end()) return {};
  const auto* text = found->second.get<std::string>();
  return text ? QString::fromStdString(*text) : QString();
}

}  // namespace

struct FakeReceiveHost::Channel {
  embedding::MethodChannel channel;
  explicit Channel(embedding::BinaryMessenger& host) : channel(host, platform_channel::kName) {}
};

FakeReceiveHost::FakeReceiveHost(embedding::BinaryMessenger& host, QString receiveFolder)
    : _channel(std::make_unique<Channel>(host)), _receiveFolder(std::move(receiveFolder)) {
  // The folder is made up front so that renames into it have somewhere to land.
  QDir().mkpath(_receiveFolder);
  _channel->channel.setMethodCallHandler(
      [this](const embedding::MethodCall& call, std::unique_ptr<embedding::MethodResult> result) {
        if (call.method == platform_channel::kPrepareReceiveLocation) {
          result->success(locationReady);
          return;
        }
        if (call.method != platform_channel::kPublishReceivedFile) {
          result->notImplemented();
          return;
        }
        const Publish publish{stringArgument(call.arguments, "path"),
                              stringArgument(call.arguments, "name"),
                              stringArgument(call.arguments, "relativePath")};
        // Recorded before failPublish is checked, so failed requests appear in publishes too.
        publishes.append(publish);
        if (failPublish) {
          result->error("publish_failed", "The file could not be published.");
          return;
        }
        // Never replaces: a taken name gets a number, as the real host does.
        QString target = _receiveFolder + QLatin1Char('/') + publish.relativePath;
        // Example: "a.txt" taken gives "1-a.txt", then "2-a.txt"; the number goes before the whole
        // relativePath, so "d/a.txt" becomes "1-d/a.txt".
        for (int n = 1; QFileInfo::exists(target); ++n) {
          target = _receiveFolder + QLatin1Char('/') + QString::number(n) + QLatin1Char('-') +
                   publish.relativePath;
        }
        if (!QFile::rename(publish.path, target)) {
          result->error("publish_failed", "The file could not be moved.");
          return;
        }
        // On success the answer is the path the file ended up at.
        result->success(target.toStdString());
      });
}

FakeReceiveHost::~FakeReceiveHost() { _channel->channel.setMethodCallHandler(nullptr); }

}  // namespace test_support
