// libFuzzer target: the three decoders on arbitrary bytes. Whatever decodes
// must survive a second round trip unchanged.
#include <cstdlib>

#include "embedding/codec.h"

namespace {

template <class T, class Encode, class Decode>
void roundTrip(const std::optional<T>& decoded, Encode encode, Decode decode) {
  if (!decoded) return;
  const QByteArray once = encode(*decoded);
  auto again = decode(once, nullptr);
  if (!again || encode(*again) != once) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace embedding;
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  roundTrip(decodeValue(bytes), encodeValue, decodeValue);
  roundTrip(decodeMethodCall(bytes), encodeMethodCall, decodeMethodCall);
  roundTrip(decodeMethodResponse(bytes), encodeMethodResponse, decodeMethodResponse);
  return 0;
}
