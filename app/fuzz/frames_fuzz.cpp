// Unframing a byte stream: however the bytes are split into arrivals, the
// same frames come out, in order, followed by the same error, and no frame
// breaks the limits.
#include <QBuffer>

#include "fuzz_support.h"
#include "services/transfer/framed_connection.h"
#include "services/transfer/transfer_protocol.h"
#include "shared/errors.h"

using fuzz_support::require;
using namespace transfer_detail;

namespace {

struct Outcome {
  std::vector<Frame> frames;
  std::optional<QString> error;
};

// Feeds `input` `step` bytes at a time, cutting frames after each arrival as
// a connection does.
Outcome unframe(QByteArrayView input, qsizetype step) {
  FrameDecoder decoder;
  Outcome outcome;
  QByteArray pending;
  qsizetype offset = 0;
  for (;;) {
    {
      QBuffer buffer(&pending);
      buffer.open(QIODevice::ReadOnly);
      try {
        while (auto frame = decoder.next(buffer)) {
          outcome.frames.push_back(std::move(*frame));
        }
      } catch (const AppError& error) {
        outcome.error = error.message();
        return outcome;
      }
      pending.remove(0, buffer.pos());
    }
    if (offset >= input.size()) {
      return outcome;
    }
    const qsizetype take = std::min(step, input.size() - offset);
    pending.append(input.sliced(offset, take));
    offset += take;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const qsizetype step = 1 + data[0] % 16;
  const QByteArrayView stream(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
  const Outcome whole = unframe(stream, std::max<qsizetype>(stream.size(), 1));
  const Outcome pieces = unframe(stream, step);
  require(whole.frames.size() == pieces.frames.size(), "same number of frames");
  for (std::size_t i = 0; i < whole.frames.size(); ++i) {
    require(whole.frames[i].type == pieces.frames[i].type, "same type");
    require(whole.frames[i].payload == pieces.frames[i].payload, "same payload");
    const auto type = static_cast<int>(whole.frames[i].type);
    require(type >= 1 && type <= 3, "known type");
    require(whole.frames[i].payload.size() <= transfer_protocol::kMaxFramePayload, "within the limit");
  }
  require(whole.error == pieces.error, "same error");
  return 0;
}
