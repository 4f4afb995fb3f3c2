/*
 * Checks the SHA-256 service against fixed known digests and against OpenSSL's one-shot EVP
 * digest. The hash tests run once per implementation, which the fixture forces in SetUp and clears
 * in TearDown, skipping any that the CPU lacks. Other tests cover the incremental Sha256Digest,
 * the environment's choice of implementation and hexDigest formatting. They also cover whole-file
 * hashing through sha256File and smallFileDigest, and GrowingFileDigest, which hashes a file in
 * steps on the thread pool while it grows and gives the whole digest at finish. Asynchronous
 * results come back through test_support::await, which runs each task to its end.
 */
#include "services/sha256/sha256.h"

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <QTemporaryDir>
#include <QThreadPool>
#include <QTemporaryFile>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "shared/errors.h"
#include "tests/support/await.h"

namespace sha256::detail {
// gtest looks up PrintTo for the parameter's type, so failure messages and parameter listings show
// the implementation's name rather than its raw value.
void PrintTo(Implementation implementation, std::ostream* out) { *out << name(implementation); }
}  // namespace sha256::detail

namespace {

using sha256::detail::Implementation;

// The reference digest comes from OpenSSL, independent of the code under test, and is formatted by
// the service's own hexDigest so that both sides compare as the same hex text.
QString reference(QByteArrayView bytes) {
  // EVP_MAX_MD_SIZE is large enough for any EVP digest, and EVP_Digest sets length to the number
  // of bytes written, which is 32 for SHA-256.
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), static_cast<size_t>(bytes.size()), out, &length, EVP_sha256(), nullptr);
  return sha256::hexDigest(QByteArrayView(reinterpret_cast<const char*>(out), length));
}

// The same length and seed always give the same bytes, so a failing case repeats exactly on the
// next run.
QByteArray randomBytes(qsizetype length, std::uint32_t seed) {
  std::mt19937 engine(seed);
  QByteArray bytes(length, Qt::Uninitialized);
  for (char& b : bytes) {
    // Each 32-bit engine output is cut to its low byte.
    b = static_cast<char>(engine());
  }
  return bytes;
}

// Every test runs once per implementation that this CPU offers.
class Sha256 : public testing::TestWithParam<Implementation> {
 protected:
  void SetUp() override {
    // forceImplementation returns false for an implementation that this CPU cannot run, and the
    // test is then skipped rather than failed.
    if (!sha256::detail::forceImplementation(GetParam())) {
      GTEST_SKIP() << "not offered by this CPU";
    }
  }
  // Passing nullopt drops the forced choice, so it does not carry over into the non-parameterised
  // tests that follow.
  void TearDown() override { sha256::detail::forceImplementation(std::nullopt); }
};

// The padding appends one 0x80 byte and an 8-byte length. For example, 55 + 1 + 8 = 64 fills
// exactly one block, while 56 + 9 = 65 needs two. In the same way, 119 + 9 = 128 ends at two
// blocks and 120 needs three.
TEST_P(Sha256, KnownAnswers) {
  const struct {
    QByteArray message;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      // Around the padding boundaries: one final block up to 55 bytes, two from 56.
      {QByteArray(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
      {QByteArray(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
      {QByteArray(63, 'a'), "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
      {QByteArray(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
      {QByteArray(65, 'a'), "635361c48bb9eab14198e76ea8ab7f1a41685d6ad62aa9146d301d4f17eb0ae0"},
      {QByteArray(119, 'a'), "31eba51c313a5c08226adf18d4a359cfdfd8d2e816b13f4af952f7ea6584dcfb"},
      {QByteArray(120, 'a'), "2f3d335432c70b580af0e8e1b3674a7c020d683aa5f73aaaedfdc55af904c21c"},
      {QByteArray(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) {
    // The stream prints only the length, because the largest message is a million bytes.
    EXPECT_EQ(sha256::sha256Bytes(c.message), QLatin1String(c.digest)) << c.message.size() << " bytes";
  }
}

TEST_P(Sha256, MatchesOpenSslOnRandomData) {
  std::vector<qsizetype> lengths;
  // Lengths 0 to 300 reach every remainder modulo 64, over inputs of up to five blocks.
  for (qsizetype n = 0; n <= 300; ++n) {
    lengths.push_back(n);
  }
  // These lengths sit on each side of larger powers of two, and the last ones pass 64 KiB and 1
  // MiB, where an implementation might switch to a bulk path.
  for (qsizetype n : {511, 512, 513, 4095, 4096, 65537, (1 << 20) + 3}) {
    lengths.push_back(n);
  }
  for (const qsizetype length : lengths) {
    // Seeding with the length gives each length its own data. ASSERT stops at the first mismatch,
    // so one broken implementation does not report hundreds of failures.
    const QByteArray data = randomBytes(length, static_cast<std::uint32_t>(length));
    ASSERT_EQ(sha256::sha256Bytes(data), reference(data)) << length << " bytes";
  }
}

TEST_P(Sha256, PiecesGiveTheSameDigestAsOneAdd) {
  const QByteArray data = randomBytes(5000, 7);
  const QString whole = reference(data);
  // Each pattern is used as a cycle of piece sizes. For {55, 1, 8}, the pieces end at offsets 55,
  // 56 and 64 and then start over, landing on the padding and block boundaries. The zeros in the
  // last pattern add empty views, which must not change the digest.
  const std::vector<std::vector<qsizetype>> splits = {
      {1, 63, 64, 65, 1000}, {55, 1, 8}, {64}, {3}, {127, 129}, {0, 1, 0, 200}};
  for (const auto& pattern : splits) {
    Sha256Digest digest;
    qsizetype offset = 0;
    // The loop ends on offset rather than on i, and the last piece is clipped by min to what
    // remains of the 5000 bytes.
    for (std::size_t i = 0; offset < data.size(); ++i) {
      const qsizetype piece = std::min(pattern[i % pattern.size()], data.size() - offset);
      digest.add(QByteArrayView(data).sliced(offset, piece));
      offset += piece;
    }
    EXPECT_EQ(sha256::hexDigest(digest.close()), whole) << "pattern starting " << pattern.front();
  }

  // A fixed seed keeps the random split sizes the same from run to run. A draw of 0 adds an empty
  // piece and the loop simply draws again.
  std::mt19937 engine(11);
  for (int round = 0; round < 50; ++round) {
    Sha256Digest digest;
    for (qsizetype offset = 0; offset < data.size();) {
      // engine() % 300 gives pieces from 0 to 299 bytes, so each round mixes sizes that fall
      // below, across and above the 64-byte block.
      const qsizetype piece = std::min<qsizetype>(engine() % 300, data.size() - offset);
      digest.add(QByteArrayView(data).sliced(offset, piece));
      offset += piece;
    }
    ASSERT_EQ(sha256::hexDigest(digest.close()), whole) << "round " << round;
  }
}

// Test names cannot hold '-'.
INSTANTIATE_TEST_SUITE_P(Implementations, Sha256, testing::ValuesIn(sha256::detail::allImplementations),
                         [](const testing::TestParamInfo<Implementation>& info) {
                           std::string name(sha256::detail::name(info.param));
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

// The environment can pick any implementation the CPU offers, and never
// one it lacks.
TEST(Sha256Implementation, TheEnvironmentPicksOnlyWhatTheCpuOffers) {
  using sha256::detail::chosenImplementation;
  // chosenImplementation reads a name given by the environment. A null value, an empty value and
  // "fastest" all fall back to the best implementation the CPU offers.
  const Implementation best = sha256::detail::bestImplementation();
  EXPECT_EQ(chosenImplementation(nullptr), best);
  EXPECT_EQ(chosenImplementation(""), best);
  EXPECT_EQ(chosenImplementation("fastest"), best);
  for (const Implementation implementation : sha256::detail::allImplementations) {
    const std::string name(sha256::detail::name(implementation));
    // A named implementation is taken only when isAvailable says the CPU has it; otherwise the
    // choice falls back to the best.
    EXPECT_EQ(chosenImplementation(name.c_str()),
              sha256::detail::isAvailable(implementation) ? implementation : best)
        << name;
  }
}

TEST(Sha256Digest, RefusesUseAfterClose) {
  Sha256Digest digest;
  digest.add("abc");
  EXPECT_EQ(sha256::hexDigest(digest.close()),
            QLatin1String("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
  // Only a StateError with exactly this message passes. Any other exception type escapes the
  // lambda and fails the test.
  const auto expectClosed = [](const auto& operation) {
    try {
      operation();
      ADD_FAILURE() << "no error";
    } catch (const StateError& error) {
      EXPECT_EQ(error.message(), QStringLiteral("The digest is already closed."));
    }
  };
  expectClosed([&] { digest.add("more"); });
  // Even an empty add is refused after close, so the closed check runs before any early return for
  // empty input.
  expectClosed([&] { digest.add(QByteArrayView()); });
  expectClosed([&] { digest.close(); });
}

TEST(Sha256Digest, HexDigestPadsEveryByte) {
  // Each byte gives two lowercase hex digits, with zero padding. For example, 0x00 becomes "00"
  // and 0x0f becomes "0f", never a single digit.
  EXPECT_EQ(sha256::hexDigest(QByteArray("\x00\x0f\xa0\xff\x10", 5)), QStringLiteral("000fa0ff10"));
  // Empty input gives an empty string.
  EXPECT_EQ(sha256::hexDigest(QByteArray()), QString());
}

TEST(Sha256File, HashesFilesAsAStream) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // Spans several read chunks and ends off a block boundary.
  for (const qsizetype length : {qsizetype(0), qsizetype(3 * (1 << 20) + 17)}) {
    const QString path = dir.filePath(QString::number(length));
    const QByteArray data = randomBytes(length, 3);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The write must take every byte, or the reference would describe data that the file does not
    // hold.
    ASSERT_EQ(file.write(data), length);
    file.close();
    EXPECT_EQ(test_support::await(sha256::sha256File(path)), reference(data)) << length;
  }
}

// Read through an open descriptor, a small file gives its digest only when
// it holds the bytes it should; otherwise there is none, for the caller to
// hash the file by its path.
TEST(Sha256File, ASmallOpenFileIsHashedInPlaceOnlyAtItsSize) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  struct Case {
    const char* name;
    qsizetype length;
    qint64 expected;
    QIODevice::OpenMode mode;
    bool digest;
  };
  // smallFileDigest gives a digest only when the descriptor is readable, its file holds exactly
  // the expected size, and that size is at most 64 << 10 = 65536 bytes. For example, 65537 bytes
  // gets none, and so does a 4096-byte file compared against 4095 or 4097.
  const Case cases[] = {
      {"empty", 0, 0, QIODevice::ReadOnly, true},
      {"one block", 4096, 4096, QIODevice::ReadOnly, true},
      {"largest in place", 64 << 10, 64 << 10, QIODevice::ReadOnly, true},
      {"one byte too large", (64 << 10) + 1, (64 << 10) + 1, QIODevice::ReadOnly, false},
      {"holds more", 4096, 4095, QIODevice::ReadOnly, false},
      {"holds less", 4096, 4097, QIODevice::ReadOnly, false},
      {"not readable", 4096, 4096, QIODevice::WriteOnly | QIODevice::Append, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = dir.filePath(QString::fromLatin1(c.name));
    // Each case writes its file with a separate writer and closes it before reopening the file in
    // the mode under test.
    const QByteArray data = randomBytes(c.length, 7);
    QFile writer(path);
    ASSERT_TRUE(writer.open(QIODevice::WriteOnly));
    ASSERT_EQ(writer.write(data), c.length);
    writer.close();
    QFile file(path);
    ASSERT_TRUE(file.open(c.mode));
    // handle() gives the operating system's descriptor for the open QFile, which stays open for
    // the whole call.
    const std::optional<QString> digest = sha256::smallFileDigest(file.handle(), c.expected);
    EXPECT_EQ(digest, c.digest ? std::optional<QString>(reference(data)) : std::nullopt);
  }
}

TEST(Sha256File, UnreadableFilesFail) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // One path does not exist and the other is the temporary folder itself. Both must fail with a
  // FileSystemError that names the exact path.
  for (const QString& path : {dir.filePath(QStringLiteral("missing")), dir.path()}) {
    try {
      test_support::await(sha256::sha256File(path));
      ADD_FAILURE() << "no error for " << path.toStdString();
    } catch (const FileSystemError& error) {
      EXPECT_EQ(error.path(), path);
      EXPECT_FALSE(error.message().isEmpty());
    }
  }
}

// Appended to in pieces while steps run on the pool, then finished: the
// digest is the whole file's, however the steps fell.
TEST(GrowingFileDigest, GivesTheWholeFilesDigest) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  struct Case {
    const char* name;
    // held bytes are written before either digest is made and are announced with the first grewTo
    // call.
    qsizetype held;  // already in the file when hashing starts, as on a resume
    std::vector<qsizetype> pieces;
    qint64 stepBytes;
  };
  const Case cases[] = {
      {"nothing written", 0, {}, 1000},
      {"less than a step", 0, {10, 20}, 1000},
      {"many steps", 0, std::vector<qsizetype>(40, 700), 1000},
      {"a held part", 5000, {300, 3000, 1}, 1000},
      {"steps across read chunks", 0, {(1 << 20) + 5, 3, (1 << 20)}, 1 << 19},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = dir.filePath(QString::fromLatin1(c.name));
    QByteArray data = randomBytes(c.held, 11);
    QFile file(path);
    // The file is unbuffered, so each write reaches the file before grewTo announces the new size.
    // A step on the pool never reads bytes that are announced but still in QFile's buffer.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite | QIODevice::Unbuffered));
    ASSERT_EQ(file.write(data), c.held);
    // One finished by its path, one through a descriptor of the file.
    sha256::GrowingFileDigest byPath(path, c.stepBytes);
    // Two digests follow the same file, so the path-based finish and the descriptor-based finish
    // are checked on identical growth.
    sha256::GrowingFileDigest byDescriptor(path, c.stepBytes);
    byPath.grewTo(data.size());
    byDescriptor.grewTo(data.size());
    for (const qsizetype length : c.pieces) {
      // Seeding with the current size gives each piece bytes that differ from the held part and
      // from earlier pieces.
      const QByteArray piece = randomBytes(length, static_cast<unsigned>(data.size()));
      ASSERT_EQ(file.write(piece), length);
      data += piece;
      byPath.grewTo(data.size());
      byDescriptor.grewTo(data.size());
    }
    // The descriptor digest is finished while the file is still open. The path digest is finished
    // only after close, so it reads the file afresh.
    EXPECT_EQ(test_support::await(byDescriptor.finish(file.handle(), data.size())), reference(data));
    file.close();
    EXPECT_EQ(test_support::await(byPath.finish()), reference(data));
  }
}

// Finished through a descriptor with the size the file should hold, the
// digest is still of what the file holds when that differs.
TEST(GrowingFileDigest, ADescriptorGivesTheDigestOfWhatTheFileHolds) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QByteArray data = randomBytes(5000, 3);
  struct Case {
    const char* name;
    qint64 expected;
  };
  const Case cases[] = {
      {"the size it holds", 5000},
      {"holds more", 4999},
      {"holds less", 5001},
      {"holds nothing expected", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = dir.filePath(QString::fromLatin1(c.name));
    QFile file(path);
    // flush puts the 5000 bytes into the file before the digest is built. Only the expected size
    // passed to grewTo and finish differs between cases.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_EQ(file.write(data), data.size());
    ASSERT_TRUE(file.flush());
    sha256::GrowingFileDigest digest(path, 1000);
    // In the last case grewTo(0) announces nothing, so no step has read anything and finish must
    // read all 5000 bytes itself.
    digest.grewTo(c.expected);
    EXPECT_EQ(test_support::await(digest.finish(file.handle(), c.expected)), reference(data));
  }
}

// A file cut shorter after a step gives the digest of what it holds, not of
// the bytes it held.
TEST(GrowingFileDigest, AFileCutShorterGivesTheDigestOfWhatItHolds) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath(QStringLiteral("part"));
  const QByteArray data = randomBytes(4096, 9);
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  ASSERT_EQ(file.write(data), data.size());
  file.close();
  sha256::GrowingFileDigest digest(path, 1000);
  digest.grewTo(data.size());
  // waitForDone blocks until every task on the global pool has ended, so the resize can only
  // happen after the step has read the file.
  QThreadPool::globalInstance()->waitForDone();  // the step has hashed all 4096 bytes
  // The file keeps its first 100 bytes, and the digest must cover those bytes rather than the 4096
  // that the step already hashed.
  ASSERT_TRUE(QFile::resize(path, 100));
  EXPECT_EQ(test_support::await(digest.finish()), reference(data.left(100)));
}

// A file that goes away while it is hashed fails the way sha256File does.
TEST(GrowingFileDigest, AFileThatGoesAwayFails) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath(QStringLiteral("part"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  ASSERT_EQ(file.write(randomBytes(4096, 5)), 4096);
  file.close();
  sha256::GrowingFileDigest digest(path, 1000);
  digest.grewTo(4096);
  // The file is removed right after grewTo, so the step may or may not have run by then. Either
  // way, finish must fail with the file's path.
  ASSERT_TRUE(QFile::remove(path));
  try {
    test_support::await(digest.finish());
    ADD_FAILURE() << "no error";
  } catch (const FileSystemError& error) {
    EXPECT_EQ(error.path(), path);
  }
}

}  // namespace
