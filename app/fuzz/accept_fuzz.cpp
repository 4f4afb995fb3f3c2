// The sender's reading of an accept: a grant always carries a token.
#include "fuzz_support.h"
#include "services/transfer/transfer_protocol.h"
#include "shared/errors.h"

using fuzz_support::require;
using namespace transfer_protocol;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto message = fuzz_support::jsonObject(data, size);
  if (!message) return 0;
  try {
    const AcceptGrant grant = _parseAccept(*message);
    require(!grant.resumeToken.isEmpty(), "a grant has a token");
  } catch (const AppError&) {
  }
  return 0;
}
