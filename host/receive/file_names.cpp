/*
 * Turns names and relative paths from outside into safe file-system names. SanitizeFileName keeps
 * the text after any root and last separator, puts `_` in place of forbidden, control and
 * direction characters, drops trailing dots and blanks, and refuses reserved device names;
 * PublishedFileName also cuts the name to kMaximumNameBytes. SplitRelativePath accepts only
 * segments that sanitizing leaves unchanged, while SplitPublishedRelativePath first maps each
 * segment through PublishedFileName and then applies that strict split.
 */
#include "receive/file_names.h"

#include <algorithm>

namespace receive {

namespace {

constexpr qsizetype kMaximumRelativePathBytes = 1024;

bool IsSeparator(QChar c) { return c == u'/' || c == u'\\'; }

bool IsAsciiLetter(QChar c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool IsReplacedCharacter(QChar c) {
  if (c.unicode() < 0x20) return true;
  switch (c.unicode()) {
    case u'<': case u'>': case u':': case u'"': case u'/':
    case u'\\': case u'|': case u'?': case u'*':
    // The direction controls: a name holding them shows its characters in
    // another order than they are, an extension in the middle, say.
    case 0x200E: case 0x200F:
    case 0x202A: case 0x202B: case 0x202C: case 0x202D: case 0x202E:
    case 0x2066: case 0x2067: case 0x2068: case 0x2069:
      return true;
    default:
      return false;
  }
}

// Where the part after any root begins: a drive ("C:"), a device prefix
// ("\\?\", "\\.\", "\??\") or a server name ("\\server"), together with the
// separators that follow it.
qsizetype RootLength(const QString& s) {
  // Examples: "C:\x" gives 3, "\\?\C:" gives 4 (the prefix and its separator), "\\server\share\f"
  // gives 9 (the server name and the separator after it).
  const qsizetype n = s.size();
  qsizetype end = 0;
  if (n >= 2 && IsAsciiLetter(s[0]) && s[1] == u':') {
    end = 2;
  } else if (n >= 4 && IsSeparator(s[0]) && IsSeparator(s[1]) &&
             (s[2] == u'?' || s[2] == u'.') && IsSeparator(s[3])) {
    end = 3;
  } else if (n >= 4 && IsSeparator(s[0]) && s[1] == u'?' && s[2] == u'?' && IsSeparator(s[3])) {
    end = 3;
  } else if (n >= 3 && IsSeparator(s[0]) && IsSeparator(s[1]) && !IsSeparator(s[2])) {
    end = 3;
    while (end < n && !IsSeparator(s[end])) ++end;
  }
  while (end < n && IsSeparator(s[end])) ++end;
  return end;
}

char16_t AsciiUpper(char16_t c) { return (c >= u'a' && c <= u'z') ? c - (u'a' - u'A') : c; }

bool HasControlCharacter(QStringView piece) {
  return std::any_of(piece.begin(), piece.end(), [](QChar c) { return c.unicode() < 0x20; });
}

// The checks both relative-path readers make before looking at segments.
bool IsAcceptableRelativePathText(const QString& path) {
  return !path.isEmpty() && !IsSeparator(path.front()) &&
         path.toUtf8().size() <= kMaximumRelativePathBytes;
}

// Calls `visit` with each piece between separators until it answers false.
template <class Visit>
bool ForEachPiece(const QString& path, Visit visit) {
  qsizetype start = 0;
  while (true) {
    qsizetype end = start;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    // A doubled or trailing separator yields an empty piece, which both callers refuse, so "a//b"
    // and "a/" fail.
    if (!visit(QStringView(path).mid(start, end - start))) return false;
    if (end == path.size()) return true;
    start = end + 1;
  }
}

bool IsDotPiece(QStringView piece) { return piece == u"." || piece == u".."; }

}  // namespace

QString LastPathComponent(const QString& name) {
  const qsizetype root = RootLength(name);
  qsizetype start = root;
  // The backward scan stops at the root, so "\\server" alone leaves nothing and gives the
  // fallback, while "C:name" gives "name".
  for (qsizetype i = name.size() - 1; i >= root; --i) {
    if (IsSeparator(name[i])) {
      start = i + 1;
      break;
    }
  }
  QString last = name.mid(start);
  return last.isEmpty() ? kFallbackFileName : last;
}

StemAndExtension SplitStemAndExtension(const QString& fileName) {
  if (fileName == u"." || fileName == u"..") return {fileName, {}};
  const qsizetype dot = fileName.lastIndexOf(u'.');
  // dot is -1 without a dot and 0 for a leading one, so ".bashrc" is all stem; "a.tar.gz" splits
  // into "a.tar" and ".gz".
  if (dot <= 0) return {fileName, {}};
  return {fileName.left(dot), fileName.mid(dot)};
}

bool IsReservedDeviceName(const QString& name) {
  const qsizetype colon = name.indexOf(u':');
  // Example: "com1.txt" and "nul:stream" give the stems "com1" and "nul", both reserved once
  // upper-cased; "COM0" is not.
  const QString stem = SplitStemAndExtension(colon < 0 ? name : name.left(colon)).stem;
  std::u16string upper;
  upper.reserve(stem.size());
  for (QChar c : stem) upper.push_back(AsciiUpper(c.unicode()));
  if (upper == u"CON" || upper == u"PRN" || upper == u"AUX" || upper == u"NUL") return true;
  return upper.size() == 4 && (upper.starts_with(u"COM") || upper.starts_with(u"LPT")) &&
         upper[3] >= u'1' && upper[3] <= u'9';
}

QString SanitizeFileName(const QString& name) {
  QString safe = name;
  safe.replace(u'/', u'\\');
  safe = LastPathComponent(safe);
  for (QChar& c : safe) {
    if (IsReplacedCharacter(c)) c = u'_';
  }
  while (!safe.isEmpty() && (safe.back() == u'.' || safe.back() == u' ')) safe.chop(1);
  if (safe.isEmpty() || IsReservedDeviceName(safe)) return kFallbackFileName;
  return safe;
}

QString FitNameToLimit(const QString& stem, const QString& suffix) {
  const qsizetype suffixBytes = suffix.toUtf8().size();
  if (stem.toUtf8().size() + suffixBytes <= kMaximumNameBytes) return stem + suffix;
  // A suffix of 255 bytes or more leaves no room, so stem and suffix are cut together as one
  // string.
  const bool keepSuffix = suffixBytes < kMaximumNameBytes;
  const QString cut = keepSuffix ? stem : stem + suffix;
  // Example: a 300-byte ASCII stem with ".txt" gets room 251, giving 251 stem characters and
  // ".txt", 255 bytes in all.
  const qsizetype room = keepSuffix ? kMaximumNameBytes - suffixBytes : kMaximumNameBytes;
  qsizetype end = 0;
  for (qsizetype used = 0; end < cut.size();) {
    // A surrogate pair is one 4-byte character, kept or cut whole.
    const bool pair = cut[end].isHighSurrogate() && end + 1 < cut.size() && cut[end + 1].isLowSurrogate();
    const char32_t code = pair ? QChar::surrogateToUcs4(cut[end], cut[end + 1]) : cut[end].unicode();
    const qsizetype bytes = code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
    if (used + bytes > room) break;
    used += bytes;
    end += pair ? 2 : 1;
  }
  return cut.left(end) + (keepSuffix ? suffix : QString());
}

QString PublishedFileName(const QString& name) {
  const QString safe = SanitizeFileName(name);
  // The second pass only drops characters, puts a one-byte `_` in place of others or gives the
  // short fallback, so the result still fits.
  const StemAndExtension parts = SplitStemAndExtension(safe);
  // The cut can leave a trailing blank or dot, which the safe form drops.
  return SanitizeFileName(FitNameToLimit(parts.stem, parts.extension));
}

bool SplitRelativePath(const QString& relativePath, QStringList& segments) {
  segments.clear();
  if (!IsAcceptableRelativePathText(relativePath)) return false;
  const bool valid = ForEachPiece(relativePath, [&](QStringView piece) {
    // The colon check refuses forms such as "C:x"; the sanitize comparison refuses anything it
    // would alter, such as "a?b", "CON" or "x.".
    if (piece.isEmpty() || IsDotPiece(piece) || piece.contains(u':') || HasControlCharacter(piece)) {
      return false;
    }
    const QString segment = piece.toString();
    if (SanitizeFileName(segment) != segment) return false;
    segments.append(segment);
    return true;
  });
  if (!valid) segments.clear();
  return valid;
}

bool SplitPublishedRelativePath(const QString& relativePath, QStringList& segments) {
  segments.clear();
  if (!IsAcceptableRelativePathText(relativePath)) return false;
  // A drive root is as absolute as a leading separator.
  if (relativePath.size() >= 3 && IsAsciiLetter(relativePath[0]) && relativePath[1] == u':' &&
      IsSeparator(relativePath[2])) {
    return false;
  }
  QStringList mapped;
  const bool valid = ForEachPiece(relativePath, [&](QStringView piece) {
    if (piece.isEmpty() || IsDotPiece(piece)) return false;
    mapped.append(PublishedFileName(piece.toString()));
    return true;
  });
  // The strict split applies its checks, the 1,024-byte limit included, to the mapped form, which
  // can be longer than the given path when a segment such as "CON" becomes the fallback name.
  return valid && SplitRelativePath(mapped.join(u'/'), segments);
}

QString AppendSegments(const QString& folder, const QStringList& segments, qsizetype count) {
  QString path = folder;
  for (qsizetype i = 0; i < count && i < segments.size(); ++i) {
    // A separator is added only between parts, so an empty folder gives a relative path and a
    // folder ending in `/` gets no second one.
    if (!path.isEmpty() && !path.endsWith(u'/')) path += u'/';
    path += segments[i];
  }
  return path;
}

}  // namespace receive
