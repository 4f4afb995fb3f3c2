// The receiver's checks of a manifest, V4 and legacy, and of its purpose. An
// accepted V4 manifest holds only safe, normalised, distinct paths, texts that
// fit one data frame and sizes whose total fits 64 bits, and the entries
// written back as a manifest are accepted again unchanged.
#include <QSet>

#include "fuzz_support.h"
#include "services/transfer/transfer_protocol.h"
#include "shared/errors.h"

using fuzz_support::accepted;
using fuzz_support::require;
using namespace transfer_protocol;

namespace {

void checkEntries(const QList<ManifestEntry>& entries) {
  require(!entries.isEmpty() && entries.size() <= kMaxEntries, "entry count");
  QSet<QString> paths;
  Json list = Json::array();
  qint64 total = 0;
  for (const ManifestEntry& entry : entries) {
    QString again;
    require(accepted([&] { again = _safeRelativePath(entry.path); }) && again == entry.path,
            "path is normalised");
    require(!entry.path.contains(QLatin1Char('\\')), "no backslash in a path");
    require(!paths.contains(entry.path), "paths are distinct");
    paths.insert(entry.path);
    require(accepted([&] { again = _safeFileName(entry.name); }) && again == entry.name,
            "name is a file name");
    require(entry.size >= 0, "size not negative");
    require(entry.kind != ShareEntryKind::directory || entry.size == 0, "folder size 0");
    require(entry.kind != ShareEntryKind::text || entry.size <= kMaxTextEntryBytes, "a text fits one frame");
    require(!__builtin_add_overflow(total, entry.size, &total), "the sizes add up");
    list.push_back(entry.toJson());
  }
  const Json manifest = {{"type", "manifest"}, {"entries", list}};
  QList<ManifestEntry> reparsed;
  require(accepted([&] { reparsed = _parseManifest(manifest); }) && reparsed == entries,
          "entries survive a round trip");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto message = fuzz_support::jsonObject(data, size);
  if (!message) return 0;
  QList<ManifestEntry> entries;
  if (accepted([&] { entries = _parseManifest(*message); })) {
    checkEntries(entries);
  }
  accepted([&] { _parseTransferPurpose(*message); });
  QList<LegacyManifestFile> files;
  if (accepted([&] { files = _parseLegacyManifest(*message); })) {
    require(!files.isEmpty() && files.size() <= kMaxLegacyFiles, "file count");
    qint64 total = 0;
    for (const LegacyManifestFile& file : files) {
      require(!__builtin_add_overflow(total, file.size, &total), "the sizes add up");
    }
  }
  return 0;
}
