/*
 * Returns the build's id, summary and version, each taken from build macros.
 */
#include "base/product.h"

namespace product {

QString ApplicationId() { return QStringLiteral(KV_APPLICATION_ID); }

QString Summary() { return QStringLiteral(KV_SUMMARY); }

const char* Version() { return KV_VERSION; }

}  // namespace product
