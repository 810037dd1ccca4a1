#pragma once

#include <QByteArray>
#include <QString>

// Hebrew text at the file boundaries: the Windows code page 1255, the DOS
// code page 862 of the older cost-control system (visual order, parentheses
// swapped) and its 7-bit form. Inside the program all text is Unicode.

// Bytes of a code page ("WINDOWS-1255", "CP862", …) as Unicode, through
// iconv; an unmappable byte becomes U+FFFD. Throws NukError when the code
// page is unknown.
QString DecodeCodePage(const QByteArray &bytes, const char *codePage);
// Unicode as bytes of a code page; a character the page lacks becomes '?'.
QByteArray EncodeCodePage(const QString &text, const char *codePage);

QString FromCp1255(const QByteArray &bytes);
QByteArray ToCp1255(const QString &text);
QString FromCp862(const QByteArray &bytes);
QByteArray ToCp862(const QString &text);

// 7-bit Hebrew (bytes 96..122) to DOS Hebrew (128..154).
QByteArray Heb7BitToOem(const QByteArray &text);
// In place: 'a'..'z' upper-cased, then DOS Hebrew (128..154) to 7-bit (96..122)
// by a table of the upper half; other bytes are kept.
void OemHebToHeb7Bit(QByteArray &text);

// The text reordered for right-to-left reading: logical order to the visual
// order of a left-to-right screen line, and back (the same call undoes it).
// No character is mirrored; the length is kept.
QString VisualReorder(const QString &text);
// DOS visual Hebrew to logical Unicode text: parentheses swapped, code page
// 862 decoded, then VisualReorder.
QString OemHebToAnsi(const QByteArray &text);
// Logical text to DOS visual Hebrew: VisualReorder, code page 862, then
// parentheses swapped; '' stays ''.
QByteArray AnsiHebToOem(const QString &text);
