/*
 * Tests length-prefixed framing, in which each frame is one type byte, a 4-byte big-endian payload
 * length and then the payload. FrameDecoder pulls whole frames out of a QIODevice, however the
 * bytes were split. It refuses any frame whose announced length is over the limit as soon as the
 * header is in, and refuses an unknown type once the whole frame is in. FramedConnection wraps a
 * socket from a loopback pair. Its FrameStream reads frames with an optional timeout and gives
 * nullopt at the end, while send, sendJson, sendTogether and flush write frames. The tests drive
 * the event loop through await, runFor and runUntil.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QtEndian>
#include <qcoro/qcorotask.h>

#include "embedding/testing/wait.h"
#include "services/transfer/framed_connection.h"
#include "shared/errors.h"
#include "tests/support/await.h"
#include "tests/support/loopback.h"

using namespace transfer_detail;
using namespace std::chrono_literals;
using embedding::testing::runUntil;

namespace {

// announced overrides the length field so a test can fake an oversized header without allocating
// the payload. For example, rawFrame(1, "a") gives the bytes 01 00 00 00 01 followed by 'a', six
// bytes in all.
QByteArray rawFrame(int type, const QByteArray& payload, qint64 announced = -1) {
  QByteArray header(5, '\0');
  header[0] = static_cast<char>(type);
  qToBigEndian<quint32>(static_cast<quint32>(announced < 0 ? payload.size() : announced), header.data() + 1);
  return header + payload;
}

// next() is awaited inside a coroutine because test_support::await takes a task. The 5-second
// default stops a test from hanging forever when a frame never comes.
std::optional<Frame> readFrame(FrameStream stream, std::optional<std::chrono::milliseconds> timeout = 5s) {
  auto read = [](FrameStream s, std::optional<std::chrono::milliseconds> t) -> QCoro::Task<std::optional<Frame>> {
    auto frame = co_await s.next(t);
    co_return frame;
  };
  return test_support::await(read(stream, timeout));
}

template <class E, class F>
QString errorOf(F&& f) {
  // Only an exception of type E is caught here, so any other failure still reaches gtest. "(no
  // error)" makes a missing throw show up as a mismatched message.
  try {
    f();
  } catch (const E& error) {
    return error.message();
  }
  return QStringLiteral("(no error)");
}

// Feeds `bytes` to a decoder in pieces of `step` bytes, collecting frames.
QList<Frame> decodeInSteps(const QByteArray& bytes, int step) {
  // A single decoder lives through every step, so a frame split across steps must be kept by the
  // decoder itself or left unread in the buffer.
  FrameDecoder decoder;
  QBuffer buffer;
  buffer.open(QIODevice::ReadWrite);
  QList<Frame> frames;
  for (qsizetype at = 0; at < bytes.size(); at += step) {
    // New bytes are appended at the end, and the read position is then restored. Bytes the decoder
    // has not yet taken stay in place for its next call.
    const qint64 readPosition = buffer.pos();
    buffer.seek(buffer.size());
    buffer.write(bytes.mid(at, step));
    buffer.seek(readPosition);
    while (auto frame = decoder.next(buffer)) {
      frames.append(*frame);
    }
  }
  return frames;
}

TEST(FrameDecoder, CutsFramesWhateverTheChunking) {
  const QByteArray big(70'000, 'x');
  const QByteArray stream = rawFrame(1, "{}") + rawFrame(3, big) + rawFrame(2, QByteArray()) + rawFrame(1, "z");
  // Steps of 1, 4, 5 and 6 cut inside the 5-byte header and just after it. 1000 cuts inside the
  // 70,000-byte payload, and the last step hands over the whole stream at once.
  for (int step : {1, 4, 5, 6, 1000, static_cast<int>(stream.size())}) {
    const QList<Frame> frames = decodeInSteps(stream, step);
    ASSERT_EQ(frames.size(), 4) << step;
    EXPECT_EQ(frames[0].type, FrameType::json);
    EXPECT_EQ(frames[0].payload, QByteArray("{}"));
    EXPECT_EQ(frames[1].type, FrameType::encryptedData);
    EXPECT_EQ(frames[1].payload, big);
    EXPECT_EQ(frames[2].type, FrameType::encryptedJson);
    // A frame announcing zero bytes still counts as a frame with an empty payload.
    EXPECT_TRUE(frames[2].payload.isEmpty());
    EXPECT_EQ(frames[3].payload, QByteArray("z"));
  }
}

TEST(FrameDecoder, EnforcesLimitAtHeaderAndTypeAtFrameEnd) {
  // 2,097,152 bytes, which is 2 MiB, is exactly at the limit and is accepted.
  const QByteArray largest(2'097'152, 'a');
  EXPECT_EQ(decodeInSteps(rawFrame(3, largest), 65'536).at(0).payload.size(), 2'097'152);

  // Only the header of an oversized frame is needed to refuse it.
  EXPECT_EQ(errorOf<FormatError>([] { decodeInSteps(rawFrame(3, QByteArray(), 2'097'153), 5); }),
            QStringLiteral("Frame exceeds the size limit."));

  for (int type : {0, 4}) {
    const QByteArray frame = rawFrame(type, "abcdef");
    // Without its last byte the frame is not complete, so no frame and no error come out. The type
    // is checked only once the frame is whole.
    EXPECT_TRUE(decodeInSteps(frame.left(frame.size() - 1), 1).isEmpty()) << type;
    EXPECT_EQ(errorOf<FormatError>([&] { decodeInSteps(frame, 1); }), QStringLiteral("Unknown frame type."));
  }
}

TEST(FrameDecoder, AFirstFrameLimitHoldsForTheFirstFrameOnly) {
  const auto decode = [](const QByteArray& bytes) {
    // 65,536 limits only the first frame. After that, the decoder allows frames up to the 2 MiB
    // limit.
    FrameDecoder decoder(65'536);
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QList<Frame> frames;
    while (auto frame = decoder.next(buffer)) {
      frames.append(*frame);
    }
    return frames;
  };
  const QList<Frame> frames = decode(rawFrame(1, QByteArray(65'536, 'o')) + rawFrame(2, QByteArray(2'097'152, 'm')));
  ASSERT_EQ(frames.size(), 2);
  EXPECT_EQ(frames[1].payload.size(), 2'097'152);
  EXPECT_EQ(errorOf<FormatError>([&] { decode(rawFrame(1, QByteArray(), 65'537)); }),
            QStringLiteral("Frame exceeds the size limit."));
}

TEST(FramedConnection, DeliversFramesInOrderThenEnd) {
  auto pair = test_support::makeLoopbackPair();
  FramedConnection connection(pair.server.release());
  FrameStream frames = connection.frames();

  // Sent in one write, split mid-header and mid-payload over several writes.
  pair.client->write(rawFrame(1, "a") + rawFrame(3, "bb"));
  // The 100,000-byte third frame goes out in three writes. The first 3 bytes stop inside the
  // header, the next 50,000 stop inside the payload, and runFor lets the connection read the
  // partial frame before the rest arrives.
  const QByteArray third = rawFrame(2, QByteArray(100'000, 'c'));
  pair.client->write(third.left(3));
  pair.client->flush();
  EXPECT_EQ(readFrame(frames)->payload, QByteArray("a"));
  EXPECT_EQ(readFrame(frames)->type, FrameType::encryptedData);
  pair.client->write(third.mid(3, 50'000));
  pair.client->flush();
  embedding::testing::runFor(20ms);
  pair.client->write(third.mid(50'003));
  EXPECT_EQ(readFrame(frames)->payload.size(), 100'000);

  pair.client->disconnectFromHost();
  // Reading twice after the peer leaves shows that the end is lasting, not a single event.
  EXPECT_EQ(readFrame(frames), std::nullopt);
  EXPECT_EQ(readFrame(frames), std::nullopt);
}

TEST(FramedConnection, ReadTimesOutWithoutLosingLaterFrames) {
  auto pair = test_support::makeLoopbackPair();
  FramedConnection connection(pair.server.release());
  // A timeout throws but does not close the connection, and a fresh stream from frames() still
  // gets the frame that arrives later.
  EXPECT_EQ(errorOf<TimeoutError>([&] { readFrame(connection.frames(), 50ms); }),
            QStringLiteral("No frame arrived in time."));
  pair.client->write(rawFrame(1, "late"));
  EXPECT_EQ(readFrame(connection.frames())->payload, QByteArray("late"));
}

TEST(FramedConnection, OversizedFrameClosesAfterEarlierFrames) {
  auto pair = test_support::makeLoopbackPair();
  FramedConnection connection(pair.server.release());
  // Both frames arrive together. The good frame ahead of the oversized header is still delivered
  // first.
  pair.client->write(rawFrame(1, "first") + rawFrame(3, QByteArray(), 2'097'153));
  EXPECT_EQ(readFrame(connection.frames())->payload, QByteArray("first"));
  EXPECT_EQ(errorOf<FormatError>([&] { readFrame(connection.frames()); }),
            QStringLiteral("Frame exceeds the size limit."));
  // The refusal closes the connection, later reads end with nullopt, and runUntil waits for the
  // peer's socket to see the close.
  EXPECT_TRUE(connection.isClosed());
  EXPECT_EQ(readFrame(connection.frames()), std::nullopt);
  EXPECT_TRUE(runUntil([&] { return pair.client->state() == QAbstractSocket::UnconnectedState; }));
}

TEST(FramedConnection, SendsHeaderThenPayloadAndFlushes) {
  auto pair = test_support::makeLoopbackPair();
  auto connection = std::make_shared<FramedConnection>(pair.server.release());
  const QByteArray payload(300'000, 'p');
  // The 300,000-byte payload is bigger than the frame sent after it, so an order mistake in
  // sending would show up.
  connection->send(FrameType::encryptedData, payload);
  connection->sendJson("{}");
  test_support::await(connection->flush());

  FramedConnection reader(pair.client.release());
  std::optional<Frame> first = readFrame(reader.frames());
  ASSERT_TRUE(first);
  EXPECT_EQ(first->type, FrameType::encryptedData);
  EXPECT_EQ(first->payload, payload);
  EXPECT_EQ(readFrame(reader.frames())->payload, QByteArray("{}"));

  connection->close();
  // After close, flush throws ConnectionError instead of waiting, and the reader sees the end of
  // the stream.
  EXPECT_EQ(errorOf<ConnectionError>([&] { test_support::await(connection->flush()); }),
            QStringLiteral("The connection is closed."));
  EXPECT_EQ(readFrame(reader.frames()), std::nullopt);
}

// More than the system takes at once: what it does not take queues in the
// socket behind what it took, and later frames queue behind that, whether
// frames are sent one by one or two together (the system's cut then falls in
// either frame, header or payload).
TEST(FramedConnection, FramesBeyondTheSystemBufferArriveWholeAndInOrder) {
  for (const bool together : {false, true}) {
    SCOPED_TRACE(together ? "two together" : "one by one");
    auto pair = test_support::makeLoopbackPair();
    auto connection = std::make_shared<FramedConnection>(pair.server.release());
    QList<QByteArray> sent;
    for (int i = 0; i < 12; ++i) {
      // Sizes differ by 1000 × i, so each payload has its own length and fill character, and a
      // swapped or cut frame fails the comparison.
      sent.append(QByteArray((1 << 20) + i * 1000, static_cast<char>('a' + i)));
      sent.append(QByteArray::number(i));
    }
    const auto typeOf = [](qsizetype i) { return i % 2 == 0 ? FrameType::encryptedData : FrameType::json; };
    for (qsizetype i = 0; i < sent.size(); i += 2) {
      if (together) {
        connection->sendTogether({{typeOf(i), sent[i]}, {typeOf(i + 1), sent[i + 1]}});
      } else {
        connection->send(typeOf(i), sent[i]);
        connection->send(typeOf(i + 1), sent[i + 1]);
      }
    }
    auto flush = [](std::shared_ptr<FramedConnection> c) -> QCoro::Task<void> { co_await c->flush(); };
    // The flush starts before anything is read. About 12 MiB cannot fit in the system's buffers
    // until the reader drains them, so the flush is awaited only after all 24 frames have arrived.
    QCoro::Task<void> flushed = flush(connection);

    FramedConnection reader(pair.client.release());
    for (qsizetype i = 0; i < sent.size(); ++i) {
      std::optional<Frame> frame = readFrame(reader.frames());
      ASSERT_TRUE(frame) << i;
      EXPECT_EQ(frame->type, typeOf(i)) << i;
      // EXPECT_TRUE on == keeps a failure from printing megabyte payloads.
      EXPECT_TRUE(frame->payload == sent[i]) << i;
    }
    test_support::await(std::move(flushed));
  }
}

TEST(FramedConnection, CloseEndsAWaitingRead) {
  auto pair = test_support::makeLoopbackPair();
  FramedConnection connection(pair.server.release());
  auto read = [](FrameStream s) -> QCoro::Task<bool> {
    auto frame = co_await s.next();
    co_return frame.has_value();
  };
  // The read is started and left waiting, and runFor makes sure it is parked in next() before
  // close runs.
  QCoro::Task<bool> pending = read(connection.frames());
  embedding::testing::runFor(20ms);
  connection.close();
  // The waiting read ends with no frame rather than with an error.
  EXPECT_FALSE(test_support::await(std::move(pending)));
}

}  // namespace

namespace {

// A flush waiting for a peer that does not read must end when that peer goes
// away, however it goes: nothing else would ever wake it.
TEST(FramedConnection, AFlushWaitingForTheSystemEndsWhenThePeerGoes) {
  for (const bool reset : {true, false}) {
    SCOPED_TRACE(reset ? "reset" : "closed");
    auto pair = test_support::makeLoopbackPair();
    // A one-byte read buffer keeps the client from draining the socket, so the 16 MiB send stays
    // queued and the flush keeps waiting.
    pair.client->setReadBufferSize(1);  // the peer stops taking bytes
    auto connection = std::make_shared<FramedConnection>(pair.server.release());
    connection->send(FrameType::encryptedData, QByteArray(16 * 1024 * 1024, 'f'));
    auto flush = [](std::shared_ptr<FramedConnection> c) -> QCoro::Task<QString> {
      try {
        co_await c->flush();
      } catch (const ConnectionError& error) {
        co_return error.message();
      }
      co_return QStringLiteral("(flushed)");
    };
    QCoro::Task<QString> pending = flush(connection);
    embedding::testing::runFor(100ms);
    // If the flush is already done, nothing here exercises the wait on the peer, so the test
    // stops.
    ASSERT_FALSE(pending.isReady()) << "the system took everything; the test needs a fuller pipe";
    // abort resets the connection at once, while disconnectFromHost closes it normally. Both must
    // wake the flush within 5 seconds.
    if (reset) {
      pair.client->abort();
    } else {
      pair.client->disconnectFromHost();
    }
    EXPECT_NE(test_support::await(std::move(pending), 5s), QStringLiteral("(flushed)"));
  }
}

}  // namespace
