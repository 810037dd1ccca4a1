#include "CodePages.h"

#include "platform/base/NukError.h"

#include <cerrno>
#include <iconv.h>
#include <unicode/ubidi.h>

#include <memory>

namespace {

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
        out.append(buffer.constData(), buffer.size() - qsizetype(dstLeft));
        if (r == size_t(-1)) {
            if (errno == E2BIG)
                continue;
            // EILSEQ or EINVAL: an unmappable or cut unit.
            out.append(replacement);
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

void OemHebToHeb7Bit(QByteArray &text)
{
    for (char &c : text) {
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
        const auto b = static_cast<unsigned char>(c);
        if (b >= 128 && b <= 154)
            c = char(b - 32);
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
    ubidi_setPara(bidi.get(), reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()), UBIDI_RTL,
                  nullptr, &status);
    QString out(text.size(), Qt::Uninitialized);
    ubidi_writeReordered(bidi.get(), reinterpret_cast<UChar *>(out.data()), int32_t(out.size()), 0, &status);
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
