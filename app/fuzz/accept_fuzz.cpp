// The sender's reading of an accept: a grant always carries a token, and
// the receiver's writing of it reads the same.
#include "fuzz_support.h"
#include "services/transfer/transfer_protocol.h"
#include "shared/errors.h"

using fuzz_support::require;
using namespace transfer_protocol;

namespace {

// The integer offsets of a grant, written as a receiver's accept, read the same.
void checkRoundTrip(const AcceptGrant& grant) {
  QList<ManifestEntry> entries;
  QList<qint64> offsets;
  for (auto it = grant.offsets.begin(); it != grant.offsets.end(); ++it) {
    if (it.value()) {
      ManifestEntry entry;
      entry.path = it.key();
      entries.append(entry);
      offsets.append(**it);
    }
  }
  AcceptGrant again;
  try {
    again = _parseAccept(acceptMessage(grant.resumeToken, entries, offsets, grant.completed));
  } catch (const AppError&) {
    require(false, "a written accept is accepted");
  }
  require(again.resumeToken == grant.resumeToken && again.completed == grant.completed &&
              again.offsets.size() == entries.size(),
          "an accept survives a round trip");
  for (qsizetype i = 0; i < entries.size(); ++i) {
    require(again.offsets.value(entries[i].path) == offsets[i], "an offset survives a round trip");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto message = fuzz_support::jsonObject(data, size);
  if (!message) return 0;
  try {
    const AcceptGrant grant = _parseAccept(*message);
    require(!grant.resumeToken.isEmpty(), "a grant has a token");
    checkRoundTrip(grant);
  } catch (const AppError&) {
  }
  return 0;
}
