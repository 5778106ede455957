#pragma once

#include <QByteArray>
#include <QString>

// Conversion between the platform's UTF-16 strings and the two 8-bit code pages of the
// system: "ANSI" (Windows-1252, the code page of 8-bit texts and ANSI files) and "OEM"
// (code page 850, the DOS character set of exported text files).
//
// Characters the target code page cannot hold become '?'. The caller can learn how many
// characters were replaced (one per Unicode character, so a character outside the BMP
// counts once). Decoding never fails: the five bytes that Windows-1252 leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) decode to the C1 control with the same number, as Windows
// does, and encode back to the same byte, so every byte string survives a round trip.
namespace platform::codepage {

QByteArray toAnsi(const QString& text, int* replaced = nullptr);
QString fromAnsi(const QByteArray& bytes);

QByteArray toOem(const QString& text, int* replaced = nullptr);
QString fromOem(const QByteArray& bytes);

// Bytes in a Windows code page by its number (1250 to 1258, 874, 932, 936, 949, 950, 10000 for
// Mac Roman, ...), as old file formats name it; bytes the code page does not define become '?'.
// Sets `known` to false (and returns an empty text) when the system cannot convert it.
QString fromWindowsCodePage(const QByteArray& bytes, int codePage, bool* known = nullptr);

// True when `bytes` is well-formed UTF-8 (no overlong forms, no surrogates, nothing above
// U+10FFFF, no cut-off sequence). Pure ASCII is valid UTF-8.
bool isValidUtf8(const QByteArray& bytes);

// True when `bytes` starts with the UTF-8 byte-order mark EF BB BF.
bool hasUtf8Bom(const QByteArray& bytes);

// The text of a small text file (definition lists, index files, configuration): a byte-order
// mark selects UTF-8 or UTF-16; without one, well-formed UTF-8 is read as UTF-8 (what current
// editors save) and anything else as the ANSI code page.
QString decodeText(const QByteArray& bytes);

} // namespace platform::codepage
