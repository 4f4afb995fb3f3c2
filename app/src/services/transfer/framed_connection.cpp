/*
 * Reads and writes length-prefixed frames over one TCP socket. Incoming bytes go from the socket's
 * readyRead through FrameDecoder into the shared FrameStream::State queue, where a coroutine
 * reader takes them through FrameStream::Awaiter. Taking a frame calls back into readFrames, so
 * decoding pauses once the queued payload reaches its limit and resumes as the reader drains it.
 * Outgoing frames go straight to the system with sendmsg when the socket has nothing queued, and
 * into the socket's buffer otherwise; flush() parks coroutines until that buffer is empty. Errors,
 * end of input and close all lead to noteEnded, which posts the whenEnded callback once.
 */
#include "services/transfer/framed_connection.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <algorithm>
#include <cerrno>
#include <span>
#include <utility>

#include <QAbstractEventDispatcher>
#include <QIODevice>
#include <QTcpSocket>
#include <QtEndian>

#include "services/transfer/transfer_protocol.h"
#include "shared/awake_wait.h"
#include "embedding/task_queue.h"
#include "shared/errors.h"

namespace transfer_detail {

namespace {

// Frames are cut eagerly until this many payload bytes wait unread; beyond it
// the bytes stay in the socket, whose buffer is bounded too, so a peer that
// floods a busy reader only fills the system's socket buffers.
constexpr qint64 kQueuedBytesLimit = 2 * transfer_protocol::kMaxFramePayload;
// Room for a full-size payload plus 256 KiB; readFrames leaves bytes in this buffer while
// queuedBytes is at its limit.
constexpr qint64 kSocketReadBuffer = transfer_protocol::kMaxFramePayload + 256 * 1024;

// Parks on a slot without a deadline.
struct Park {
  std::shared_ptr<completion_detail::WaitSlot> slot;
  bool await_ready() const noexcept { return false; }
  // No deadline is passed, so a parked flush resumes only when wakeFlushers wakes this slot.
  void await_suspend(std::coroutine_handle<> handle) { slot->park(handle, std::nullopt); }
  void await_resume() const noexcept {}
};

// Writes what the system takes at once of `pieces` in order, without
// waiting; 0 when it takes nothing or the socket has failed (the socket's own
// write then meets and reports that).
qint64 sendNow(qintptr descriptor, std::span<const QByteArray* const> pieces) {
  // Four entries suffice because sendTogether passes at most two frames, each a header and a
  // payload; empty pieces are skipped, so an empty payload adds no zero-length entry.
  iovec parts[4];
  std::size_t count = 0;
  for (const QByteArray* piece : pieces) {
    if (!piece->isEmpty()) {
      parts[count++] = {const_cast<char*>(piece->constData()), static_cast<std::size_t>(piece->size())};
    }
  }
  msghdr message{};
  message.msg_iov = parts;
  message.msg_iovlen = count;
  ssize_t written;
  do {
    // MSG_DONTWAIT keeps the event loop from blocking on a full socket buffer, and MSG_NOSIGNAL
    // makes a write to a closed peer fail with an error instead of raising SIGPIPE; EINTR only
    // retries.
    written = ::sendmsg(static_cast<int>(descriptor), &message, MSG_DONTWAIT | MSG_NOSIGNAL);
  } while (written < 0 && errno == EINTR);
  // A partial send returns its count, for example 70 of a 5-byte header and 100-byte payload, and
  // sendTogether resumes from there mid-piece.
  return written < 0 ? 0 : written;
}

}  // namespace

// Works in two phases kept across calls: with no _type it waits for the whole 5-byte header,
// checks the length and allocates the payload; on later calls it copies whatever payload bytes are
// available until _received reaches _length.
std::optional<Frame> FrameDecoder::next(QIODevice& input) {
  if (!_type) {
    if (input.bytesAvailable() < kFrameHeaderSize) {
      return std::nullopt;
    }
    uchar header[kFrameHeaderSize];
    if (input.read(reinterpret_cast<char*>(header), kFrameHeaderSize) != kFrameHeaderSize) {
      throw ConnectionError(QStringLiteral("The frame header could not be read."));
    }
    _type = header[0];
    // Bytes 1 to 4 hold the big-endian length, so the header 01 00 00 01 00 gives type 1 and a
    // 256-byte payload.
    _length = qFromBigEndian<quint32>(header + 1);
    // The first-frame limit is consumed by the first header only; every later frame is held to
    // kMaxFramePayload.
    const qint64 limit = _firstFrameLimit.value_or(transfer_protocol::kMaxFramePayload);
    _firstFrameLimit.reset();
    if (_length > limit) {
      throw FormatError(QStringLiteral("Frame exceeds the size limit."));
    }
    // A large payload's pages are not resident until bytes fill them.
    _payload = QByteArray(_length, Qt::Uninitialized);
    _received = 0;
  }
  // Takes no more than the current frame still needs, so the next frame's bytes stay in the input
  // for the next call; a zero-length frame takes nothing and completes at once.
  const qint64 take = std::min(_length - _received, input.bytesAvailable());
  if (take > 0) {
    if (input.read(_payload.data() + _received, take) != take) {
      throw ConnectionError(QStringLiteral("The frame could not be read."));
    }
    _received += take;
  }
  if (_received < _length) {
    return std::nullopt;
  }
  // Valid types are 1 to 3, the values of FrameType.
  if (*_type < 1 || *_type > 3) {
    throw FormatError(QStringLiteral("Unknown frame type."));
  }
  Frame frame;
  frame.type = static_cast<FrameType>(*_type);
  // Moving the payload out and resetting _type readies the decoder for the next header.
  frame.payload = std::exchange(_payload, QByteArray());
  _type.reset();
  return frame;
}

QByteArray frameHeader(FrameType type, qint64 length) {
  QByteArray header(kFrameHeaderSize, Qt::Uninitialized);
  header[0] = static_cast<char>(type);
  qToBigEndian<quint32>(static_cast<quint32>(length), header.data() + 1);
  return header;
}

FrameStream::Awaiter FrameStream::next(std::optional<std::chrono::milliseconds> timeout) {
  return Awaiter{_state, timeout};
}

// The reader does not suspend when a frame, an error or the end is already there; await_resume
// then hands that over.
bool FrameStream::Awaiter::await_ready() const noexcept {
  return !state->frames.empty() || state->error || state->ended;
}

// Also runs after a timeout wake; the slot is woken only after a frame is queued, an error is set
// or the stream ends, so with none of those set the final TimeoutError is reached.
std::optional<Frame> FrameStream::Awaiter::await_resume() {
  if (state->parkedAt) {
    const auto parked = *std::exchange(state->parkedAt, std::nullopt);
    // Records whether this wait lasted at most awake_wait::kSpan; awaitFrameAwake polls awake on
    // the next wait only when it did.
    state->closeTogether = awake_wait::Clock::now() - parked <= awake_wait::kSpan;
  }
  if (!state->frames.empty()) {
    Frame frame = std::move(state->frames.front());
    state->frames.pop_front();
    // Subtracting the taken payload may bring queuedBytes back under kQueuedBytesLimit; onTaken
    // then runs readFrames to cut the frames that the limit left in the socket.
    state->queuedBytes -= frame.payload.size();
    if (state->onTaken) {
      state->onTaken();
    }
    return frame;
  }
  if (state->error) {
    // Marking the stream ended before rethrowing makes the error appear once; the next call
    // returns nullopt.
    state->ended = true;
    std::rethrow_exception(std::exchange(state->error, nullptr));
  }
  if (state->ended) {
    return std::nullopt;
  }
  throw TimeoutError(QStringLiteral("No frame arrived in time."));
}

// Signals are connected before the state check, so a socket that is already disconnected ends
// input at once, and bytes that arrived before the connections are read now rather than waiting
// for another readyRead.
FramedConnection::FramedConnection(QTcpSocket* socket, qint64 firstFrameLimit)
    : _socket(socket), _decoder(firstFrameLimit), _stream(std::make_shared<FrameStream::State>()) {
  // As this object's child, the socket is deleted with it unless close() detached it first.
  _socket->setParent(this);
  _socket->setReadBufferSize(kSocketReadBuffer);
  // Disables Nagle's algorithm, so small frames go out without waiting for more data.
  _socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
  connect(_socket, &QIODevice::readyRead, this, &FramedConnection::readFrames);
  connect(_socket, &QIODevice::readChannelFinished, this, &FramedConnection::endInput);
  connect(_socket, &QAbstractSocket::disconnected, this, &FramedConnection::endInput);
  connect(_socket, &QIODevice::bytesWritten, this, &FramedConnection::wakeFlushers);
  // A flush waiting for the system learns this way that nothing more will be written.
  connect(_socket, &QAbstractSocket::stateChanged, this, &FramedConnection::wakeFlushers);
  connect(_socket, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
    // A remote close is an end of input rather than an error, so frames already cut stay readable
    // and the stream ends after them.
    if (error == QAbstractSocket::RemoteHostClosedError) {
      endInput();
    } else if (_socket != nullptr) {
      fail(std::make_exception_ptr(ConnectionError(_socket->errorString())));
    }
    wakeFlushers();
  });
  // Captures this as a raw pointer; the destructor clears it, because readers that hold the shared
  // state may outlive the connection.
  _stream->onTaken = [this] { readFrames(); };
  if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(thread());
      dispatcher != nullptr && awake_wait::spareProcessors()) {
    connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &FramedConnection::awaitFrameAwake);
  }
  if (_socket->state() != QAbstractSocket::ConnectedState) {
    endInput();
  } else if (_socket->bytesAvailable() > 0) {
    readFrames();
  }
}

// Once *_alive is false, each woken flush throws ConnectionError instead of touching the destroyed
// object.
FramedConnection::~FramedConnection() {
  _stream->onTaken = nullptr;
  close();
  *_alive = false;
  wakeFlushers();
}

void FramedConnection::send(FrameType type, const QByteArray& payload) {
  sendTogether({{type, payload}});
}

// Builds up to four pieces, a header and a payload per frame; frame 0 uses headers[0] and frame 1
// uses headers[1].
void FramedConnection::sendTogether(std::initializer_list<OutgoingFrame> frames) {
  if (_socket == nullptr) {
    return;
  }
  Q_ASSERT(frames.size() <= 2);
  QByteArray headers[2];
  const QByteArray* pieces[4];
  std::size_t count = 0;
  for (const OutgoingFrame& frame : frames) {
    QByteArray& header = headers[count / 2];
    header = frameHeader(frame.type, frame.payload.size());
    pieces[count] = &header;
    pieces[count + 1] = &frame.payload;
    count += 2;
  }
  // With nothing queued in the socket the frames go straight to the system:
  // one call instead of a copy into the socket's buffer and a turn of its
  // write notifier, per block.
  qint64 sent = 0;
  // The direct send is tried only with nothing queued in the socket, because sending past queued
  // bytes would reorder the stream.
  if (_socket->bytesToWrite() == 0 && _socket->state() == QAbstractSocket::ConnectedState &&
      _socket->socketDescriptor() >= 0) {
    sent = sendNow(_socket->socketDescriptor(), std::span(pieces, count));
  }
  // What the system did not take is queued in the socket, in order.
  for (std::size_t i = 0; i < count; ++i) {
    // Skips what the system took: with pieces of 5, 100, 5 and 40 bytes and sent = 70, the header
    // is skipped (sent becomes 65), the payload's last 35 bytes are queued (sent becomes 0), and
    // the second frame is queued whole.
    const qint64 size = pieces[i]->size();
    if (sent < size) {
      _socket->write(pieces[i]->constData() + sent, size - sent);
    }
    sent = std::max<qint64>(0, sent - size);
  }
}

// Each pass rechecks the connection, flushes the socket and returns once nothing is left to write;
// otherwise it parks a slot that bytesWritten, stateChanged, a socket error, close or destruction
// wakes.
QCoro::Task<void> FramedConnection::flush() {
  // The copy lives in the coroutine frame, so after a wake it can tell whether this object still
  // exists; this must not be used once it reads false.
  const std::shared_ptr<bool> alive = _alive;
  for (bool waited = false;; waited = true) {
    if (!*alive || _socket == nullptr) {
      throw ConnectionError(QStringLiteral("The connection is closed."));
    }
    // A socket that died while output waited has dropped that output.
    const QAbstractSocket::SocketState state = _socket->state();
    const bool open = state == QAbstractSocket::ConnectedState || state == QAbstractSocket::ClosingState;
    // Only after a wait does a dead socket throw before flushing; on the first pass a socket that
    // is no longer open, with nothing queued, still completes.
    if (waited && !open) {
      throw ConnectionError(QStringLiteral("The connection ended before its output was sent."));
    }
    _socket->flush();
    if (_socket->bytesToWrite() == 0) {
      co_return;
    }
    if (!open) {
      throw ConnectionError(QStringLiteral("The connection ended before its output was sent."));
    }
    auto slot = std::make_shared<completion_detail::WaitSlot>();
    _flushers.push_back(slot);
    co_await Park{slot};
  }
}

// _socket is cleared first, so re-entrant calls see the connection closed, and signals are
// disconnected before abort so abort's own signals reach no handler here. deleteLater is used
// because close can run inside the socket's own readyRead through readFrames.
void FramedConnection::close() {
  if (_socket == nullptr) {
    return;
  }
  QTcpSocket* socket = std::exchange(_socket, nullptr);
  disconnect(socket, nullptr, this, nullptr);
  socket->abort();
  socket->setParent(nullptr);
  socket->deleteLater();
  // Ends the stream without an error, so frames already queued are still handed out before the
  // reader gets nullopt.
  _stream->ended = true;
  _stream->slot->wake();
  wakeFlushers();
  noteEnded();
}

// A callback given after the end is posted to the loop, never run inside this call.
void FramedConnection::whenEnded(std::function<void()> callback) {
  if (!_ended) {
    _onEnded = std::move(callback);
  } else if (callback) {
    embedding::postTask(std::move(callback));
  }
}

void FramedConnection::noteEnded() {
  if (_ended) {
    return;
  }
  _ended = true;
  // std::exchange empties _onEnded, so the callback is posted at most once.
  if (std::function<void()> callback = std::exchange(_onEnded, nullptr)) {
    embedding::postTask(std::move(callback));
  }
}

// Returns early once an error is set; an AppError from the decoder becomes the stream's error and
// closes the socket.
void FramedConnection::readFrames() {
  if (_socket == nullptr || _stream->error) {
    return;
  }
  try {
    // With M as kMaxFramePayload, cutting stops once 2M bytes of payload are queued; the rest
    // waits in the socket until a taken frame calls back here.
    while (_stream->queuedBytes < kQueuedBytesLimit) {
      std::optional<Frame> frame = _decoder.next(*_socket);
      if (!frame) {
        break;
      }
      _stream->queuedBytes += frame->payload.size();
      _stream->frames.push_back(std::move(*frame));
      _stream->slot->wake();
    }
  } catch (const AppError&) {
    fail(std::current_exception());
    close();
    return;
  }
  // At the limit, unread bytes may still hold whole frames, so the end is declared only below it;
  // the drain's onTaken call reaches this check again.
  if (_inputEnded && _stream->queuedBytes < kQueuedBytesLimit) {
    // Whatever is left is a partial frame: the stream ends here.
    _stream->ended = true;
    _stream->slot->wake();
  }
}

// Runs just before the loop would sleep, and only for a reader parked on an empty stream whose
// last wait was short, with no bytes unread or unsent.
void FramedConnection::awaitFrameAwake() {
  const FrameStream::State& stream = *_stream;
  // Output still queued goes out only through the loop.
  if (_socket == nullptr || !stream.parkedAt || !stream.closeTogether || !stream.frames.empty() || stream.error ||
      stream.ended || _socket->bytesAvailable() > 0 || _socket->bytesToWrite() > 0) {
    return;
  }
  // Awake for the first moments of the wait only, however often the loop turns.
  const auto left = *stream.parkedAt + awake_wait::kSpan - awake_wait::Clock::now();
  if (left <= awake_wait::Clock::duration::zero()) {
    return;
  }
  pollfd socket{static_cast<int>(_socket->socketDescriptor()), POLLIN, 0};
  // A zero timeout only checks readiness; a -1 error also counts as nonzero, so the spin ends on a
  // failure too.
  awake_wait::awaitAwake([&socket] { return ::poll(&socket, 1, 0) != 0; },
                         std::chrono::duration_cast<std::chrono::microseconds>(left));
}

// readChannelFinished, disconnected and a RemoteHostClosedError can each report the same end, so
// only the first counts; readFrames then cuts what is already buffered.
void FramedConnection::endInput() {
  if (_inputEnded) {
    return;
  }
  _inputEnded = true;
  readFrames();
  noteEnded();
}

// The first error wins, and a stream that has already ended takes none.
void FramedConnection::fail(std::exception_ptr error) {
  if (_stream->error || _stream->ended) {
    return;
  }
  _stream->error = std::move(error);
  _stream->slot->wake();
  noteEnded();
  // No frame after the first error.
  if (_socket != nullptr) {
    // Only readyRead is disconnected; the end and error handlers stay connected.
    disconnect(_socket, &QIODevice::readyRead, this, &FramedConnection::readFrames);
  }
}

void FramedConnection::wakeFlushers() {
  // The list is emptied before waking, so slots parked while these wake wait for the next signal.
  for (auto& slot : std::exchange(_flushers, {})) {
    slot->wake();
  }
}

}  // namespace transfer_detail
