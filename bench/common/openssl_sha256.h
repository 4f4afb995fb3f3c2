// OpenSSL's SHA-256 of a file read in chunks of `chunk` bytes: the
// reference that the benchmarks hold our hashing and our transfers against.
// Empty when the file cannot be read.
#pragma once

#include <memory>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <openssl/evp.h>

inline QByteArray openSslSha256OfFile(const QString& path, qint64 chunk) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    return {};
  }
  const auto buffer = std::make_unique<char[]>(static_cast<std::size_t>(chunk));
  const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr);
  qint64 read = 0;
  while ((read = file.read(buffer.get(), chunk)) > 0) {
    EVP_DigestUpdate(context.get(), buffer.get(), static_cast<size_t>(read));
  }
  if (read < 0) {
    return {};
  }
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  EVP_DigestFinal_ex(context.get(), out, &length);
  return QByteArray(reinterpret_cast<const char*>(out), static_cast<qsizetype>(length));
}
