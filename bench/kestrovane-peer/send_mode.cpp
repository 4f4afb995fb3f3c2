// send: one transfer to a listening peer, reported line by line; the exit
// code is 0 only when the transfer completed.
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QUuid>
#include <nlohmann/json.hpp>

#include "models/json_fields.h"
#include "modes.h"
#include "peer.h"
#include "peer_log.h"
#include "services/transfer/transfer_protocol.h"
#include "shared/errors.h"

namespace peer {

namespace {

struct SendRequest {
  QHostAddress address;
  quint16 port = 0;
  qint64 version = 0;
  QString transferId;
  std::optional<QString> resumeToken;
  QList<ShareFile> entries;
};

// A folder as the host lists a shared folder: the folder itself, then what
// is below it (pre-order, by name), each with a relative path that begins
// with the folder's name. Linked folders are listed but not entered.
void addFolder(const QFileInfo& folder, const QString& relativePath, QList<ShareFile>& entries) {
  ShareFile entry;
  entry.path = folder.absoluteFilePath();
  entry.name = folder.fileName();
  entry.relativePath = relativePath;
  entry.kind = ShareEntryKind::directory;
  entries.append(entry);
  const QFileInfoList children =
      QDir(folder.absoluteFilePath())
          .entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
  for (const QFileInfo& child : children) {
    const QString childPath = relativePath + QLatin1Char('/') + child.fileName();
    if (child.isDir() && !child.isSymLink()) {
      addFolder(child, childPath, entries);
    } else {
      ShareFile file;
      file.path = child.absoluteFilePath();
      file.name = child.fileName();
      file.size = child.isDir() ? 0 : child.size();
      file.relativePath = childPath;
      file.kind = child.isDir() ? ShareEntryKind::directory : ShareEntryKind::file;
      entries.append(file);
    }
  }
}

// A path on the command line: a plain file entry with its size, or a folder
// with everything in it.
void addPath(const QString& path, QList<ShareFile>& entries) {
  const QFileInfo info(path);
  if (info.isDir()) {
    addFolder(info, info.fileName(), entries);
    return;
  }
  ShareFile file;
  file.path = info.absoluteFilePath();
  file.name = info.fileName();
  file.size = info.size();
  entries.append(file);
}

std::optional<SendRequest> parse(const QStringList& arguments) {
  SendRequest request;
  request.transferId = QUuid::createUuid().toString(QUuid::WithoutBraces);
  bool haveTarget = false;
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    const bool hasValue = i + 1 < arguments.size();
    if (argument == u"--to" && hasValue) {
      const QString target = arguments[++i];
      const qsizetype colon = target.lastIndexOf(QLatin1Char(':'));
      bool portOk = false;
      request.port = target.mid(colon + 1).toUShort(&portOk);
      haveTarget = colon > 0 && portOk && request.address.setAddress(target.left(colon));
      if (!haveTarget) return std::nullopt;
    } else if (argument == u"--version" && hasValue) {
      bool ok = false;
      request.version = arguments[++i].toLongLong(&ok);
      if (!ok) return std::nullopt;
    } else if (argument == u"--transfer-id" && hasValue) {
      request.transferId = arguments[++i];
    } else if (argument == u"--resume-token" && hasValue) {
      request.resumeToken = arguments[++i];
    } else if (argument == u"--text" && hasValue) {
      request.entries.append(ShareFile::fromText(arguments[++i]));
    } else if (argument.startsWith(QLatin1String("--"))) {
      return std::nullopt;
    } else {
      addPath(argument, request.entries);
    }
  }
  if (!haveTarget || request.version == 0) return std::nullopt;
  return request;
}

}  // namespace

int runSend(Peer& peer, const QStringList& arguments) {
  const auto request = parse(arguments);
  if (!request) {
    return kUsageError;
  }
  NearbyPeer target;
  target.id = QStringLiteral("peer");
  target.name = QStringLiteral("peer");
  target.address = request->address;
  target.port = request->port;
  target.platform = QStringLiteral("linux");
  target.transferVersion = request->version;
  target.capabilities = transfer_protocol::capabilities();

  TransferServiceOptions options = peer.serviceOptions();
  std::optional<TransferState> finished;
  options.onFinished = [&finished, report = options.onFinished](
                           const QString& id, TransferState state, const std::optional<QString>& message) {
    report(id, state, message);
    finished = state;
  };
  // Nobody sends to a peer that does not listen; an offer would be refused.
  options.onIncomingOffer = [](std::shared_ptr<IncomingTransferSession> session) { session->decline(); };
  TransferService service(std::move(options));
  int status = 0;
  try {
    QCoro::waitFor(service.sendFiles(request->entries, target, TransferPurpose::standard,
                                     request->resumeToken, request->transferId));
    status = finished == TransferState::complete ? 0 : 1;
  } catch (const AppError& error) {
    logEvent("error", {{"message", json_fields::text(error.message())}});
    status = 2;
  }
  QCoro::waitFor(service.dispose());
  return status;
}

}  // namespace peer
