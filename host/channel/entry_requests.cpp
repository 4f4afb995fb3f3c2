// The host's outgoing entries: PlatformHandler's part that answers the
// pickers and sends what is dropped, on the command line or shared.
#include <exception>

#include <QDropEvent>
#include <QWidget>
#include <QMimeData>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include "base/command_line.h"
#include "base/host_log.h"
#include "channel/channel_values.h"
#include "channel/platform_handler.h"
#include "embedding/platform_channel.h"
#include "entries/handed_entries.h"
#include "entries/path_entries.h"

using embedding::MethodResult;
using entries::EntryList;

namespace {

const QString kChooseFilesTitle = QStringLiteral("Choose files to send");
const QString kChooseFolderTitle = QStringLiteral("Choose a folder to send");

// Folder walks are unbounded: they run on the thread pool.
QFuture<EntryList> WalkLater(QStringList paths) {
  // The path list is moved into the task. The caller reads the result back through a continuation
  // bound to signalContext.
  return QtConcurrent::run([paths = std::move(paths)] { return entries::EntriesForPaths(paths); });
}

}  // namespace

void PlatformHandler::PickEntries(bool folder, std::function<void(EntryList)> done) {
  // The dialog may answer after the handler is gone, so the callback holds only a weak_ptr to
  // `lifetime` and drops the answer once it has expired. Plain files become entries on the spot.
  // Folders are walked on the pool, and `done` runs as a continuation bound to signalContext.
  auto chosen = [this, folder, done = std::move(done), alive = std::weak_ptr<int>(lifetime)](QStringList paths) {
    if (alive.expired()) return;
    if (!folder) {
      EntryList list;
      for (const QString& path : paths) {
        list.push_back(entries::PlainFileEntry(path));
      }
      done(std::move(list));
      return;
    }
    WalkLater(paths).then(signalContext.get(), [done](EntryList list) { done(std::move(list)); });
  };
  services.fileDialog->Choose(mainWindow, folder, folder ? kChooseFolderTitle : kChooseFilesTitle, std::move(chosen));
}

void PlatformHandler::AnswerPickEntries(bool folder, std::unique_ptr<MethodResult> result) {
  // std::function needs a copyable callable and MethodResult is held by a move-only pointer, so
  // the pointer is turned into a shared one that the callback copies.
  std::shared_ptr<MethodResult> reply(std::move(result));
  PickEntries(folder, [reply](EntryList list) { reply->success(EntryMaps(list)); });
}

void PlatformHandler::HandleDroppedFiles(QDropEvent* event) {
  QStringList paths;
  if (const QMimeData* data = event->mimeData()) {
    // Only local-file URLs with a non-empty path are kept; any other dropped link is ignored.
    for (const QUrl& url : data->urls()) {
      if (url.isLocalFile() && !url.toLocalFile().isEmpty()) {
        // A file manager may end a folder's address with "/".
        paths.append(entries::CleanSharePath(url.toLocalFile()));
      }
    }
  }
  // The drop is accepted whether or not any usable path was found.
  event->acceptProposedAction();
  SendHandedPaths(platform_channel::kFilesDropped, paths);
}

void PlatformHandler::DeliverCommandLineShares() { DeliverCommandLineShares(ProcessCommandLine()); }

void PlatformHandler::DeliverCommandLineShares(const std::vector<QByteArray>& commandLine) {
  SendHandedPaths(platform_channel::kSharedEntries, entries::CommandLineSharePaths(commandLine));
}

void PlatformHandler::SendHandedPaths(const char* method, const QStringList& paths) {
  // Plain files and folders go out as two events of the same method, files queued first. Both pass
  // through SendEntriesInOrder, so the folder event, which finishes later, cannot overtake one
  // queued before it.
  entries::HandedPaths handed = entries::SortHandedPaths(paths);
  if (!handed.plainFiles.empty()) {
    SendEntriesInOrder(method, QtFuture::makeReadyFuture(std::move(handed.plainFiles)), true);
  }
  // Sent even when the folders went away meanwhile and nothing is left.
  if (!handed.folders.isEmpty()) {
    SendEntriesInOrder(method, WalkLater(handed.folders), true);
  }
}

void PlatformHandler::DeliverSharedContent(const SharedContent& content) {
  if (content.empty()) {
    return;
  }
  // Content without files is converted on the spot; only content with files goes to the thread
  // pool. With evenEmpty false, an empty result sends nothing, unlike drops and command-line
  // shares.
  QFuture<EntryList> list = content.files.isEmpty()
                                ? QtFuture::makeReadyFuture(entries::SharedContentEntries(content))
                                : QtConcurrent::run([content] { return entries::SharedContentEntries(content); });
  SendEntriesInOrder(platform_channel::kSharedEntries, std::move(list), false);
}

void PlatformHandler::SendEntriesInOrder(const char* method, QFuture<EntryList> list, bool evenEmpty) {
  // The event is queued before any check, so a list that is already finished still waits behind
  // unfinished earlier events.
  outgoingEvents.push_back(OutgoingEvent{method, list, evenEmpty});
  if (list.isFinished()) {
    SendReadyEntries();
  } else {
    // The continuation ignores its value because SendReadyEntries reads from the queue head, which
    // may be an earlier event.
    list.then(signalContext.get(), [this](EntryList) { SendReadyEntries(); });
  }
}

void PlatformHandler::SendReadyEntries() {
  // The queue drains from the front only while the head is finished, so events leave in the order
  // queued. Example: a folder walk is queued, then plain files that are ready at once; the files
  // wait until the walk completes, and then both go out in one pass.
  while (!outgoingEvents.empty() && outgoingEvents.front().entries.isFinished()) {
    OutgoingEvent next = std::move(outgoingEvents.front());
    outgoingEvents.pop_front();
    EntryList list;
    try {
      // result() rethrows an exception the walk stored. The exception is logged and `list` stays
      // empty, so the event still goes out as an empty list when evenEmpty is set.
      list = next.entries.result();
    } catch (const std::exception& error) {
      LogPassedOver("walking shared folders", error);
    }
    if (!list.empty() || next.evenEmpty) {
      qCDebug(lcHost) << next.method << "with" << list.size() << "entries";
      channel.invokeMethod(next.method, EntryMaps(list));
    }
  }
}
