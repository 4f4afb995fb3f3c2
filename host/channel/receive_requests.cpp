// The host's receive-folder requests: PlatformHandler's part that reads the
// receive folder name and turns channel strings into host strings and back.
#include <cstdint>

#include <QDir>

#include "base/text_conversion.h"
#include "channel/answer_when_done.h"
#include "channel/arguments.h"
#include "channel/platform_handler.h"
#include "embedding/platform_channel.h"
#include "receive/file_names.h"
#include "receive/publishing.h"
#include "receive/receive_folder.h"
#include "receive/thumbnail.h"

using embedding::ByteList;
using embedding::MethodResult;
using embedding::Value;
using embedding::ValueList;
using embedding::ValueMap;

namespace {

// The path, or "publish_error" with `message`; the details name a cause the
// disk gave, so the application can say it.
void AnswerPublished(MethodResult& result, const receive::Published& published, const char* message) {
  // A non-empty path means success. Otherwise the error's cause is looked up and sent as the
  // details, or null details go when no cause maps to it.
  if (!published.path.isEmpty()) return result.success(WideToUtf8(published.path));
  const char* cause = platform_channel::storageDetailsOf(published.error);
  result.error("publish_error", message, cause != nullptr ? Value(cause) : Value());
}

}  // namespace

// The path is recomputed on each call from the current receiveFolderName, so a rename takes effect
// for the next request.
QString PlatformHandler::ReceiveFolderPath() const { return receive::ReceiveFolderPath(receiveFolderName); }

QString PlatformHandler::TemporaryReceivePath(const QString& name) {
  return receive::TemporaryReceivePath(name, &PlatformHandler::AppSupportDirectory);
}

QCoro::Task<receive::Published> PlatformHandler::PublishReceivedFile(QString temporaryPath, QString name,
                                                                    QString relativePath) {
  // publishFolders is passed by address, so each publish can record the folder the last file went
  // into and use it on later calls.
  return receive::PublishReceivedFile(ReceiveFolderPath(), std::move(temporaryPath), std::move(name),
                                      std::move(relativePath), receive::SystemNoReplaceMoveCalls(), &publishFolders);
}

receive::Published PlatformHandler::PublishReceivedDirectory(const QString& relativePath) {
  return receive::PublishReceivedDirectory(ReceiveFolderPath(), relativePath);
}

ValueList PlatformHandler::LocateReceivedFiles(const ValueList& names) {
  QStringList wanted;
  for (const Value& name : names) {
    // Names that are not strings are dropped before the lookup.
    if (const std::string* text = name.get<std::string>()) wanted.append(Utf8ToWide(*text));
  }
  ValueList located;
  for (const receive::LocatedFile& file : receive::LocateReceivedFiles(ReceiveFolderPath(), wanted)) {
    located.push_back(ValueMap{{"location", WideToUtf8(file.location)},
                               {"name", WideToUtf8(file.name)},
                               {"size", std::int64_t{file.size}}});
  }
  return located;
}

QCoro::Task<QByteArray> PlatformHandler::RenderThumbnailPng(QString location, int maximumDimension) {
  return receive::RenderThumbnailPng(std::move(location), maximumDimension);
}

// mkpath creates missing parents and also returns true when the folder already exists.
bool PlatformHandler::CreateReceiveFolder() { return QDir().mkpath(ReceiveFolderPath()); }

bool PlatformHandler::SetReceiveFolderName(const QString& name) {
  // A name is accepted only when sanitizing leaves it unchanged, so any character SanitizeFileName
  // would alter makes the request fail instead of silently renaming the folder. Empty names are
  // refused as well.
  if (name.isEmpty() || receive::SanitizeFileName(name) != name) return false;
  receiveFolderName = name;
  return true;
}

void PlatformHandler::AnswerPublishReceivedFile(const ValueMap* arguments, std::unique_ptr<MethodResult> result) {
  // The sanitized name is used both for the file and as the fallback relative path.
  const QString name = receive::SanitizeFileName(GetWideStringArgument(arguments, "name"));
  const std::string relativePath = GetStringArgument(arguments, "relativePath");
  // Only a missing or empty relative path falls back to the name: one that is
  // not valid UTF-8 converts to an empty path, which publishing refuses.
  const auto reply = [](MethodResult& result, const receive::Published& published) {
    AnswerPublished(result, published, "The received file could not be saved.");
  };
  // Later calls wait until this publish is answered, since they may depend on what it put in the
  // folder.
  auto answered = HoldLaterCalls();
  // The release function from HoldLaterCalls is the completion step, so waiting calls resume only
  // after this reply is given.
  AnswerWhenDone<receive::Published>(PublishReceivedFile(GetWideStringArgument(arguments, "path"), name,
                                                         relativePath.empty() ? name : Utf8ToWide(relativePath)),
                                     std::move(result), std::move(answered), reply);
}

void PlatformHandler::AnswerPublishReceivedDirectory(const ValueMap* arguments, MethodResult& result) {
  // Directory publishing finishes before this returns, so it needs no hold on later calls.
  AnswerPublished(result, PublishReceivedDirectory(GetWideStringArgument(arguments, "relativePath")),
                  "The received folder could not be created.");
}

// A missing maximumDimension argument uses 1200.
void PlatformHandler::AnswerReceivedFilePreview(const ValueMap* arguments, std::unique_ptr<MethodResult> result) {
  const auto reply = [](MethodResult& result, const QByteArray& png) {
    // An empty PNG means no preview, answered as success with no value rather than as an error.
    if (png.isEmpty()) return result.success();
    result.success(ByteList(png));
  };
  // A preview changes nothing, so later calls need not wait for it: a large
  // picture takes seconds, and every running transfer encrypts through here.
  AnswerWhenDone<QByteArray>(RenderThumbnailPng(GetWideStringArgument(arguments, "location"),
                                                GetIntArgument(arguments, "maximumDimension", 1200)),
                             std::move(result), [] {}, reply);
}

void PlatformHandler::AnswerLocateReceivedFiles(const ValueMap* arguments, MethodResult& result) {
  // A missing "names" argument, or one that is not a list, gives an empty list as success rather
  // than an error.
  const Value* names = FindArgument(arguments, "names");
  const ValueList* list = names ? names->get<ValueList>() : nullptr;
  result.success(list ? LocateReceivedFiles(*list) : ValueList());
}
