// One transfer connection cut into frames: a type byte, a 32-bit big-endian
// length and the payload. Frames are read by one pull-style reader at a time.
#pragma once

#include <chrono>
#include <coroutine>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QObject>
#include <qcoro/qcorotask.h>

#include "services/transfer/transfer_protocol.h"
#include "shared/awake_wait.h"
#include "shared/completion.h"

class QIODevice;
class QTcpSocket;

namespace transfer_detail {

enum class FrameType : std::uint8_t { json = 1, encryptedJson = 2, encryptedData = 3 };

inline constexpr int kFrameHeaderSize = 5;

struct Frame {
  FrameType type = FrameType::json;
  QByteArray payload;
};

// Cuts frames off the front of a byte stream. Throws a FormatError on a
// length above the limit (as soon as the header is there) and on an unknown
// type (once the whole frame is there); the stream is unusable afterwards.
class FrameDecoder {
 public:
  // `firstFrameLimit` holds for the first frame, the protocol's limit for the rest.
  explicit FrameDecoder(qint64 firstFrameLimit = transfer_protocol::kMaxFramePayload)
      : _firstFrameLimit(firstFrameLimit) {}

  // The next whole frame readable from `input`, or none when more bytes are
  // needed. Takes a checked header and then the payload as it arrives, and
  // nothing of the frame after it.
  std::optional<Frame> next(QIODevice& input);

 private:
  std::optional<std::uint8_t> _type;  // set while a header waits for its payload
  qint64 _length = 0;
  // The payload taken so far: the last packet of a large frame then leaves
  // little to copy before the frame can be handled.
  QByteArray _payload;
  qint64 _received = 0;
  std::optional<qint64> _firstFrameLimit;  // until the first header
};

// The 5-byte header for a payload of `length` bytes.
QByteArray frameHeader(FrameType type, qint64 length);

// The frames of one connection and how they ended, shared with readers.
class FrameStream {
 public:
  struct Awaiter;

  // The next frame; none once the stream has ended. Throws the stream's error
  // once (frames before it come first), and a TimeoutError when `timeout`
  // passes first. One read at a time.
  Awaiter next(std::optional<std::chrono::milliseconds> timeout = std::nullopt);

 private:
  friend class FramedConnection;
  struct State;
  explicit FrameStream(std::shared_ptr<State> state) : _state(std::move(state)) {}
  std::shared_ptr<State> _state;
};

struct FrameStream::State {
  std::deque<Frame> frames;
  qint64 queuedBytes = 0;
  std::exception_ptr error;
  bool ended = false;
  std::shared_ptr<completion_detail::WaitSlot> slot = std::make_shared<completion_detail::WaitSlot>();
  // Called after a frame was taken, so the connection can read on.
  std::function<void()> onTaken;
  // When the reader parked, while it waits; whether its last wait was short.
  std::optional<awake_wait::Clock::time_point> parkedAt;
  bool closeTogether = false;
};

struct FrameStream::Awaiter {
  std::shared_ptr<State> state;
  std::optional<std::chrono::milliseconds> timeout;

  bool await_ready() const noexcept;
  void await_suspend(std::coroutine_handle<> handle) {
    state->parkedAt = awake_wait::Clock::now();
    state->slot->park(handle, timeout);
  }
  std::optional<Frame> await_resume();
};

// Wraps and owns one TCP socket. Everything runs on the event loop.
class FramedConnection : public QObject {
 public:
  // Takes ownership of `socket`, which must be connected. The first frame
  // may carry at most `firstFrameLimit` bytes.
  explicit FramedConnection(QTcpSocket* socket, qint64 firstFrameLimit = transfer_protocol::kMaxFramePayload);
  ~FramedConnection() override;

  // The reader of this connection's frames.
  FrameStream frames() const { return FrameStream(_stream); }

  // Queues header and payload back to back; never waits.
  void send(FrameType type, const QByteArray& payload);
  struct OutgoingFrame {
    FrameType type;
    const QByteArray& payload;
  };
  // Queues up to two frames back to back, handed to the system in one call
  // when it takes them at once, so the peer can read them in one.
  void sendTogether(std::initializer_list<OutgoingFrame> frames);
  void sendJson(const QByteArray& utf8Json) { send(FrameType::json, utf8Json); }

  // Completes when all queued output was handed to the system; fails with a
  // ConnectionError when the connection closes first.
  QCoro::Task<void> flush();

  // Destroys the socket in both directions and ends the frame stream (frames
  // already cut stay readable). Idempotent.
  void close();
  bool isClosed() const { return _socket == nullptr; }

  // Calls `callback` once, soon after (on the event loop), when the peer's
  // input ends or the connection fails or closes: at once when that has
  // happened already. A later call replaces it; none removes it.
  void whenEnded(std::function<void()> callback);

 private:
  void readFrames();
  // Before the event loop sleeps: a reader that waits for frames which come
  // close together polls the socket awake instead, in the first moments of its
  // wait, so the peer's write that brings the frame has nobody to wake.
  void awaitFrameAwake();
  void endInput();
  void fail(std::exception_ptr error);
  void wakeFlushers();
  // The connection can carry nothing more from the peer.
  void noteEnded();

  QTcpSocket* _socket;
  FrameDecoder _decoder;
  std::shared_ptr<FrameStream::State> _stream;
  bool _inputEnded = false;
  bool _ended = false;
  std::function<void()> _onEnded;
  // Flushes wait here; `_alive` tells them after waking whether this object still exists.
  std::vector<std::shared_ptr<completion_detail::WaitSlot>> _flushers;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace transfer_detail
