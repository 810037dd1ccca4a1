/*
 * Converts Hebrew text between Unicode, code pages 1255 and 862 and a 7-bit form, and between
 * logical and visual order. The code page functions share one iconv loop that replaces what it
 * cannot map instead of failing. OemHebToAnsi and AnsiHebToOem add a parenthesis swap on the bytes
 * and an ICU reordering on the Unicode side, in opposite order. The 7-bit converters work on byte
 * values alone.
 */
#include "CodePages.h"

#include "platform/base/NukError.h"

#include <cerrno>
#include <iconv.h>
#include <unicode/ubidi.h>

#include <memory>

namespace {

// The smart pointer owns a heap copy of the handle: the handle is closed first, then the copy
// holding it is freed.
struct IconvCloser {
    void operator()(iconv_t *cd) const
    {
        iconv_close(*cd);
        delete cd;
    }
};
using Iconv = std::unique_ptr<iconv_t, IconvCloser>;

Iconv openIconv(const char *to, const char *from)
{
    iconv_t cd = iconv_open(to, from);
    // Failure is the value -1, not null, so a null test would miss it.
    if (cd == iconv_t(-1))
        throw NukError(QStringLiteral("Unknown code page %1 or %2").arg(QLatin1String(to), QLatin1String(from)));
    return Iconv(new iconv_t(cd));
}

// Converts as much as iconv can; each byte (or character) it refuses is
// replaced by `replacement` and skipped.
QByteArray convert(const QByteArray &in, const char *to, const char *from, const QByteArray &replacement,
                   int unitSize)
{
    Iconv cd = openIconv(to, from);
    QByteArray out;
    QByteArray buffer(4096, Qt::Uninitialized);
    char *src = const_cast<char *>(in.constData());
    size_t srcLeft = size_t(in.size());
    while (srcLeft > 0) {
        char *dst = buffer.data();
        size_t dstLeft = size_t(buffer.size());
        const size_t r = iconv(*cd, &src, &srcLeft, &dst, &dstLeft);
        // Kept before the result is tested, because a call that stops on an error has already
        // written what came before it.
        out.append(buffer.constData(), buffer.size() - qsizetype(dstLeft));
        if (r == size_t(-1)) {
            // A full buffer is no error: iconv has moved src and srcLeft on, so the next round
            // resumes there.
            if (errno == E2BIG)
                continue;
            // EILSEQ or EINVAL: an unmappable or cut unit.
            out.append(replacement);
            // A refused character outside the basic plane takes two UTF-16 units and so gives two
            // replacements. The minimum keeps a cut last unit from driving srcLeft below zero.
            const size_t skip = std::min(srcLeft, size_t(unitSize));
            src += skip;
            srcLeft -= skip;
        }
    }
    // Flush what the converter holds back (windows-1255 waits for a
    // possible combining mark after the last letter).
    char *dst = buffer.data();
    size_t dstLeft = size_t(buffer.size());
    iconv(*cd, nullptr, nullptr, &dst, &dstLeft);
    out.append(buffer.constData(), buffer.size() - qsizetype(dstLeft));
    return out;
}

QByteArray swapParentheses(QByteArray text)
{
    for (char &c : text) {
        if (c == '(')
            c = ')';
        else if (c == ')')
            c = '(';
    }
    return text;
}

} // namespace

QString DecodeCodePage(const QByteArray &bytes, const char *codePage)
{
    // The replacement is already in the target encoding: FD FF is U+FFFD in little-endian order.
    // Naming the byte order keeps iconv from writing a byte order mark.
    const QByteArray utf16 = convert(bytes, "UTF-16LE", codePage, QByteArray("\xFD\xFF", 2), 1);
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(utf16.constData()), utf16.size() / 2);
}

QByteArray EncodeCodePage(const QString &text, const char *codePage)
{
    const QByteArray utf16(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    return convert(utf16, codePage, "UTF-16LE", QByteArray("?"), 2);
}

QString FromCp1255(const QByteArray &bytes)
{
    return DecodeCodePage(bytes, "WINDOWS-1255");
}

QByteArray ToCp1255(const QString &text)
{
    return EncodeCodePage(text, "WINDOWS-1255");
}

QString FromCp862(const QByteArray &bytes)
{
    return DecodeCodePage(bytes, "CP862");
}

QByteArray ToCp862(const QString &text)
{
    return EncodeCodePage(text, "CP862");
}

// Goes by code value: 96 becomes 128 and 122 becomes 154. Latin a to z lie in the same range and
// turn into Hebrew too.
QByteArray Heb7BitToOem(const QByteArray &text)
{
    QByteArray out = text;
    for (char &c : out) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 96 && b <= 122)
            c = char(b + 32);
    }
    return out;
}

namespace {

// The upper half of code page 862 in the older system's 7-bit Hebrew: the
// letters alef..tav (0x80..0x9A, final forms in their alphabet places) move
// down to 0x60..0x7A; every other byte stays as it is.
constexpr unsigned char kOemTo7Bit[128] = {
    0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F, // 0x80
    0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x9B, 0x9C, 0x9D, 0x9E, 0x9F, // 0x90
    0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF, // 0xA0
    0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF, // 0xB0
    0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xCF, // 0xC0
    0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF, // 0xD0
    0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xEB, 0xEC, 0xED, 0xEE, 0xEF, // 0xE0
    0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF, // 0xF0
};

} // namespace

void OemHebToHeb7Bit(QByteArray &text)
{
    for (char &c : text) {
        const auto b = static_cast<unsigned char>(c);
        // Small Latin letters must leave 97..122 because 7-bit Hebrew takes those codes: 'b' (98)
        // becomes 'B' (66), while 0x82 becomes 0x62 (98).
        if (b >= 'a' && b <= 'z')
            c = char(b - 'a' + 'A');
        else if (b >= 0x80)
            c = char(kOemTo7Bit[b - 0x80]);
    }
}

QString VisualReorder(const QString &text)
{
    if (text.isEmpty())
        return text;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UBiDi, decltype(&ubidi_close)> bidi(ubidi_openSized(int32_t(text.size()), 0, &status),
                                                         &ubidi_close);
    if (U_FAILURE(status))
        throw NukError(QStringLiteral("VisualReorder: %1").arg(QLatin1String(u_errorName(status))));
    // ICU keeps a pointer to the text, not a copy, so text has to live until the line is written.
    // With the right-to-left base level, alef, bet, blank, 12 becomes 12, blank, bet, alef.
    ubidi_setPara(bidi.get(), reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()), UBIDI_RTL,
                  nullptr, &status);
    QString out(text.size(), Qt::Uninitialized);
    ubidi_writeReordered(bidi.get(), reinterpret_cast<UChar *>(out.data()), int32_t(out.size()), 0, &status);
    // One test covers both calls, as ICU functions return at once when status already holds a
    // failure.
    if (U_FAILURE(status))
        throw NukError(QStringLiteral("VisualReorder: %1").arg(QLatin1String(u_errorName(status))));
    return out;
}

QString OemHebToAnsi(const QByteArray &text)
{
    return VisualReorder(FromCp862(swapParentheses(text)));
}

QByteArray AnsiHebToOem(const QString &text)
{
    if (text.isEmpty())
        return QByteArray();
    return swapParentheses(ToCp862(VisualReorder(text)));
}
