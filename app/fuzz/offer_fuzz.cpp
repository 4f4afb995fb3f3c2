// The receiver's check of a first message: whatever it accepts must be an
// offer it can serve, with a key it could hand to the host, and written back
// it reads the same.
#include "fuzz_support.h"
#include "services/transfer/transfer_protocol.h"
#include "shared/errors.h"

using fuzz_support::require;
using namespace transfer_protocol;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto message = fuzz_support::jsonObject(data, size);
  if (!message) return 0;
  Offer offer;
  try {
    offer = _parseOffer(*message);
  } catch (const AppError&) {
    return 0;
  }
  const bool advanced = isAdvancedTransferProtocolVersion(offer.version);
  require(advanced || offer.version == kLegacyVersion, "served version");
  if (advanced) {
    require(offer.transferId.has_value(), "V4 offer has an id");
    try {
      require(_safeTransferId(*offer.transferId) == *offer.transferId, "id unchanged");
    } catch (const AppError&) {
      require(false, "V4 id is safe");
    }
  } else {
    require(!offer.resumeToken.has_value(), "no legacy resume token");
  }
  require(QByteArray::fromBase64(offer.publicKeyText.toLatin1()) == offer.publicKey,
          "key is the decoded text");
  Offer again;
  try {
    again = _parseOffer(offer.toJson());
  } catch (const AppError&) {
    require(false, "a written offer is accepted");
  }
  require(again.version == offer.version && again.transferId == offer.transferId &&
              again.senderId == offer.senderId && again.senderName == offer.senderName &&
              again.publicKey == offer.publicKey && again.resumeToken == offer.resumeToken,
          "an offer survives a round trip");
  return 0;
}
