// Fuzzes what the browser receiver makes of a request: the parser fed in
// pieces (request line, fields, body framing), the query, and the request
// rules with the name an upload would be saved under.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include <QByteArray>

#include "fuzz_support.h"
#include "services/web_receiver/http_server.h"
#include "services/web_receiver/web_receive_service.h"

namespace {

struct Parsed {
  bool headDone = false;
  bool done = false;
  bool failed = false;
  HttpRequestHead head;
  QByteArray body;
};

// Feeds `input` the way a connection does: `step` bytes arrive at a time and
// the parser is called until it makes no more progress.
Parsed parse(QByteArrayView input, qsizetype step) {
  HttpRequestParser parser;
  Parsed parsed;
  QByteArray pending;
  qsizetype offset = 0;
  while (!parser.done() && !parser.failed()) {
    const qsizetype used = parser.feed(pending);
    pending.remove(0, used);
    parsed.body += parser.takeBody();
    if (used > 0) continue;
    if (offset >= input.size()) break;
    const qsizetype take = std::min(step, input.size() - offset);
    pending.append(input.sliced(offset, take));
    offset += take;
  }
  parsed.body += parser.takeBody();
  parsed.headDone = parser.headDone();
  parsed.done = parser.done();
  parsed.failed = parser.failed();
  if (parsed.headDone) parsed.head = parser.head();
  return parsed;
}

}  // namespace

using fuzz_support::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const qsizetype step = 1 + data[0] % 64;
  const QByteArrayView input(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));

  const Parsed whole = parse(input, input.size() + 1);
  const Parsed pieces = parse(input, step);
  // How the bytes arrive changes nothing, unless one way ran past the limit.
  if (!whole.failed && !pieces.failed) {
    require(whole.headDone == pieces.headDone && whole.done == pieces.done,
            "the same progress whatever the pieces");
    require(whole.body == pieces.body, "the same body whatever the pieces");
  }
  require(whole.body.size() <= input.size(), "no more body than input");
  if (!whole.headDone) return 0;

  const HttpRequestHead& head = whole.head;
  require(head.target == pieces.head.target || pieces.failed, "the same target");
  head.acceptsGzip();
  head.expectsContinue();
  head.field("Content-Type");
  const std::optional<QString> token = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef");
  const std::optional<QString> code = QStringLiteral("123456");
  for (const int state : {0, 1, 2, 3}) {
    const bool uploading = (state & 1) != 0;
    const bool wrongCodesSpent = (state & 2) != 0;
    const web_receive::RequestRoute route =
        web_receive::routeRequest(head, token, code, uploading, wrongCodesSpent);
    if (route.action != web_receive::RequestAction::upload) continue;
    require(!uploading, "no upload while one runs");
    require(!wrongCodesSpent, "no upload once the address spent its wrong codes");
    const QString safe = web_receive::safeFileName(route.name);
    require(!safe.isEmpty(), "a saved name is never empty");
    require(!safe.contains(QLatin1Char('/')) && !safe.contains(QLatin1Char('\\')),
            "a saved name has no folder");
    for (const QChar c : safe) require(c.unicode() > 0x1F, "a saved name has no control character");
    const QString escaped = web_receive::escapeHtml(safe);
    require(!escaped.contains(QLatin1Char('<')) && !escaped.contains(QLatin1Char('"')),
            "escaped text holds no markup");
  }
  return 0;
}
