// The readings of the messages after the manifest. Whatever a reading accepts
// is what it checks for, and written back by its type it reads the same.
#include <QHash>
#include <QSet>

#include "fuzz_support.h"
#include "services/transfer/transfer_messages.h"
#include "shared/errors.h"

using fuzz_support::accepted;
using fuzz_support::require;
using namespace transfer_protocol;

namespace {

// A small accepted manifest with one entry already completed.
const QHash<QString, ManifestEntry>& manifest() {
  // The table is built once, on the first call, by the lambda that runs at once, and every fuzz
  // input then reuses it. It holds a plain file, a folder of size 0, a text and an entry named in
  // kCompleted. Entries are keyed by path, so the four paths must stay distinct or a later one
  // would replace an earlier one.
  static const QHash<QString, ManifestEntry> entries = [] {
    QHash<QString, ManifestEntry> map;
    for (const ManifestEntry& entry :
         {ManifestEntry{QStringLiteral("a/b.txt"), QStringLiteral("b.txt"), 5},
          ManifestEntry{QStringLiteral("d"), QStringLiteral("d"), 0, ShareEntryKind::directory},
          ManifestEntry{QStringLiteral("t"), QStringLiteral("t"), 3, ShareEntryKind::text},
          ManifestEntry{QStringLiteral("done"), QStringLiteral("done"), 1}}) {
      map.insert(entry.path, entry);
    }
    return map;
  }();
  return entries;
}

// "done" is also in the manifest, so a start that names it tests the refusal of a completed entry
// rather than the refusal of an unknown path.
const QSet<QString> kCompleted{QStringLiteral("done")};

// Read, written back and read again, a message gives the same value.
template <class T, class Read>
void checkRoundTrip(const Json& message, Read read, const char* what) {
  T value;
  // A message the reader refuses is not checked any further. Only values the reader accepts must
  // survive being written back.
  if (!accepted([&] { value = read(message); })) {
    return;
  }
  T again;
  // The accepted value is written with its own toJson. The reader must accept that text and give
  // an equal value, so T needs operator==.
  require(accepted([&] { again = read(value.toJson()); }) && again == value, what);
}

void checkEntryStart(const Json& message) {
  EntryStart start;
  // The reading depends on the manifest and on the completed set, so the round trip below passes
  // the same two again.
  if (!accepted([&] { start = _parseEntryStart(message, manifest(), kCompleted); })) {
    return;
  }
  // value gives a default entry for an unknown path, so this check also fails when a start names a
  // path outside the manifest.
  require(manifest().value(start.entry.path) == start.entry, "a start names a manifest entry");
  require(!kCompleted.contains(start.entry.path), "a start is never of a completed entry");
  EntryStart again;
  require(accepted([&] { again = _parseEntryStart(start.toJson(), manifest(), kCompleted); }) && again == start,
          "entryStart survives a round trip");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto message = fuzz_support::jsonObject(data, size);
  if (!message) return 0;
  // Every reader gets the same message and most refuse it. One input therefore exercises each
  // reading on its own.
  checkRoundTrip<OfferReady>(*message, _parseOfferReady, "offerReady survives a round trip");
  checkEntryStart(*message);
  checkRoundTrip<FileStart>(*message, _parseFileStart, "fileStart survives a round trip");
  checkRoundTrip<EntryEnd>(*message, _parseEntryEnd, "entryEnd survives a round trip");
  checkRoundTrip<DataAck>(*message, _parseDataAck, "dataAck survives a round trip");
  checkRoundTrip<LegacyDataAck>(*message, _parseLegacyDataAck, "legacy dataAck survives a round trip");
  checkRoundTrip<EntryAck>(*message, _parseEntryAck, "entryAck survives a round trip");
  // A completeAck carries nothing to write back. The check is instead that acceptance implies the
  // message is the bare completeAck type.
  if (accepted([&] { _parseCompleteAck(*message); })) {
    require(isBareMessage(*message, BareMessage::completeAck), "a completeAck has its type");
  }
  return 0;
}
