/*
 * Decides from an offer's details alone whether an automatic screenshot is accepted without
 * asking; each failed check returns false, and only an allowed image extension returns true.
 */
#include "controllers/screenshot_rule.h"

#include <QStringList>

#include "services/transfer/incoming_transfer_session.h"

namespace screenshot_rule {

bool canAutoAcceptScreenshot(const IncomingOfferDetails& details, const TrustedScreenshotDeviceMap& sources) {
  // Text anywhere, as a flag or as an entry, rules the offer out before the entry count is
  // checked.
  if (details.purpose != TransferPurpose::automaticScreenshot || details.containsText) {
    return false;
  }
  for (const IncomingEntryPreview& entry : details.entries) {
    if (entry.kind == ShareEntryKind::text) {
      return false;
    }
  }
  if (details.entries.size() != 1) {
    return false;
  }
  // A 0-byte offer is refused, and so is one byte over 52,428,800; exactly that size passes.
  if (details.totalBytes <= 0 || details.totalBytes > maximumScreenshotBytes) {
    return false;
  }
  const TrustedScreenshotDevice* source = sources.find(details.senderId);
  // The device must be trusted and still present the key stored for it.
  if (source == nullptr || source->publicKey != details.senderPublicKey) {
    return false;
  }
  const IncomingEntryPreview& entry = details.entries.first();
  if (entry.kind != ShareEntryKind::file) {
    return false;
  }
  QString path = entry.path;
  // Backslashes become slashes, so "Screenshots\a.png" and "Screenshots/a.png" both split into
  // ["Screenshots", "a.png"]; deeper paths fail the count.
  const QStringList parts = path.replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'));
  if (parts.size() != 2 || parts[0] != u"Screenshots" || parts[1] != entry.name) {
    return false;
  }
  // Lowercased first, so "A.PNG" passes.
  const QString name = entry.name.toLower();
  for (const char* extension : {".png", ".jpg", ".jpeg", ".webp"}) {
    if (name.endsWith(QLatin1String(extension))) {
      return true;
    }
  }
  return false;
}

}  // namespace screenshot_rule
