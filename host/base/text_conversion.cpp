/*
 * Validates UTF-8 and UTF-16 by hand before handing the text to Qt's converters, so that Qt never
 * replaces bad input: invalid input gives an empty string instead. IsValidUtf8 steps through the
 * text one sequence at a time using ValidSequenceLength. CutToUnits keeps surrogate pairs whole.
 */
#include "base/text_conversion.h"

#include <cstdint>

namespace {

// Length of the valid UTF-8 sequence at `p`, or 0 when it is not one.
std::size_t ValidSequenceLength(const unsigned char* p, std::size_t available) {
  const unsigned char lead = p[0];
  if (lead < 0x80) {
    return 1;
  }
  std::size_t length;
  std::uint32_t codePoint;
  std::uint32_t minimum;
  // The lead byte fixes the sequence length and its payload bits. minimum is the smallest code
  // point needing that length, which is how overlong forms are caught.
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
    codePoint = lead & 0x1F;
    minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    codePoint = lead & 0x0F;
    minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    codePoint = lead & 0x07;
    minimum = 0x10000;
  } else {
    return 0;  // a continuation byte or 0xF8..0xFF as lead
  }
  if (available < length) {
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if ((p[i] & 0xC0) != 0x80) {
      return 0;
    }
    codePoint = (codePoint << 6) | (p[i] & 0x3F);
  }
  // C0 80 decodes to 0, which is below 0x80, so it is rejected as overlong; ED A0 80 decodes to
  // D800, a surrogate, and is rejected too.
  if (codePoint < minimum || codePoint > 0x10FFFF ||
      (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
    return 0;
  }
  return length;
}

bool IsValidUtf8(const char* data, std::size_t length) {
  const auto* p = reinterpret_cast<const unsigned char*>(data);
  std::size_t i = 0;
  while (i < length) {
    const std::size_t step = ValidSequenceLength(p + i, length - i);
    if (step == 0) {
      return false;
    }
    i += step;
  }
  return true;
}

bool IsValidUtf16(const char16_t* text, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    const char16_t unit = text[i];
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      // A high surrogate must be followed at once by a low one, and the pair is stepped over
      // together.
      if (i + 1 >= length || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) {
        return false;
      }
      ++i;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      return false;
    }
  }
  return true;
}

}  // namespace

QString Utf8ToWide(const char* data, std::size_t length) {
  if (data == nullptr || length == 0 || !IsValidUtf8(data, length)) {
    return QString();
  }
  return QString::fromUtf8(data, static_cast<qsizetype>(length));
}

QString Utf8ToWide(std::string_view utf8) {
  return Utf8ToWide(utf8.data(), utf8.size());
}

std::string WideToUtf8(const char16_t* text) {
  if (text == nullptr) {
    return std::string();
  }
  std::size_t length = 0;
  // Counting stops at the cap, so longer text converts only its first kMaximumWideToUtf8Units
  // units. A high surrogate left last by that cut makes the whole text invalid.
  while (length < kMaximumWideToUtf8Units && text[length] != u'\0') {
    ++length;
  }
  if (length == 0 || !IsValidUtf16(text, length)) {
    return std::string();
  }
  const QByteArray utf8 = QStringView(text, static_cast<qsizetype>(length)).toUtf8();
  return std::string(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

std::string WideToUtf8(const QString& text) {
  // utf16() is always NUL-terminated, also for a null QString.
  return WideToUtf8(reinterpret_cast<const char16_t*>(text.utf16()));
}

QString CutToUnits(const QString& text, qsizetype units) {
  if (text.size() <= units) {
    return text;
  }
  qsizetype length = units;
  // A cut between a high and a low surrogate keeps one unit less: "a" followed by a pair, cut to
  // 2, gives "a".
  if (length > 0 && text.at(length - 1).isHighSurrogate() && text.at(length).isLowSurrogate()) {
    --length;
  }
  return text.left(length);
}
