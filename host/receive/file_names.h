// The rules that make received names and relative paths safe for the file
// system. Every name or path that a peer or a browser chose passes through
// here before it reaches a file-system call.
#pragma once

#include <QString>
#include <QStringList>

namespace receive {

// Stands in wherever a name cannot be made safe.
inline const QString kFallbackFileName = QStringLiteral("Received file");

// The file-name part of `name` after any root (a drive, a server name or a
// device prefix) and after the last `/` or `\`; kFallbackFileName when there
// is none.
QString LastPathComponent(const QString& name);

// The stem and the extension of a file name: the extension runs from the last
// `.` on, unless that `.` is the first character or the name is "." or "..".
struct StemAndExtension {
  QString stem;
  QString extension;
};
StemAndExtension SplitStemAndExtension(const QString& fileName);

// True when the name's stem is CON, PRN, AUX, NUL, COM1..COM9 or LPT1..LPT9
// (ASCII letters in any case; a `:` and what follows it are ignored).
bool IsReservedDeviceName(const QString& name);

// A safe, non-empty file name; safe names come out unchanged.
QString SanitizeFileName(const QString& name);

// The file system's limit on one name, in bytes of its UTF-8 form.
inline constexpr qsizetype kMaximumNameBytes = 255;

// `stem` followed by `suffix`, the stem cut at a character boundary so that
// the whole fits kMaximumNameBytes; the whole cut likewise when the suffix
// leaves no room for any of the stem.
QString FitNameToLimit(const QString& stem, const QString& suffix);

// SanitizeFileName's name, cut to the file system's 255 bytes when it is
// longer: at a character boundary, keeping the extension (when it leaves
// room for the stem). Safe names that fit come out unchanged.
QString PublishedFileName(const QString& name);

// Splits a relative path (1 to 1,024 bytes in UTF-8, `/` or `\` separated)
// into its segments. Refuses, with `segments` emptied, any path that is
// absolute, has an empty, "." or ".." segment, or a segment that is not
// already a safe name. The channel's UTF-8 text arrives here converted; text
// that was not valid UTF-8 arrives empty and is refused.
bool SplitRelativePath(const QString& relativePath, QStringList& segments);

// The relative path of a received file or folder as it is published: refuses
// only what no mapping can make safe (an empty, absolute or overlong path, or
// an empty, "." or ".." segment) and maps every other segment through
// SanitizeFileName, so "what?.txt" is stored as "what_.txt".
bool SplitPublishedRelativePath(const QString& relativePath, QStringList& segments);

// `folder` joined with the first `count` segments, each as one component.
QString AppendSegments(const QString& folder, const QStringList& segments, qsizetype count);

}  // namespace receive
