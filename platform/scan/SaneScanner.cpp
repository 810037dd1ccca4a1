/*
 * Finds scanners, reads their resolution and mode settings and turns a scanned page into an RGB32
 * image. The three public calls each keep a TSaneSession on the stack, so the handle and SANE are
 * released on a return and on an exception alike. SANE addresses options by index, so reading and
 * setting both go through optionIndex, which looks the name up on the open device. SaneScan sets
 * the options, starts the acquisition, collects the raw bytes to the end and only then decodes
 * them with the frame parameters the device reported.
 */
#include "SaneScanner.h"

#include "platform/base/NukError.h"

#include <sane/sane.h>

#include <cstring>

namespace {

// Initialises SANE for one operation and ends it again.
class TSaneSession
{
public:
    TSaneSession()
    {
        SANE_Int version = 0;
        m_ok = sane_init(&version, nullptr) == SANE_STATUS_GOOD;
    }
    ~TSaneSession()
    {
        // The device has to be closed before sane_exit ends the library; each step runs only when
        // its counterpart succeeded.
        if (m_handle)
            sane_close(m_handle);
        if (m_ok)
            sane_exit();
    }
    bool ok() const { return m_ok; }
    SANE_Handle open(const QString &device)
    {
        if (!m_ok)
            throw NukError(QStringLiteral("SANE is not available"));
        const SANE_Status s = sane_open(device.toUtf8().constData(), &m_handle);
        if (s != SANE_STATUS_GOOD) {
            // Null again, so that the destructor does not close a device that was not opened.
            m_handle = nullptr;
            throw NukError(QStringLiteral("Cannot open the scanner ") + device + QStringLiteral(": ")
                           + QString::fromUtf8(sane_strstatus(s)));
        }
        return m_handle;
    }

private:
    bool m_ok = false;
    SANE_Handle m_handle = nullptr;
};

int optionIndex(SANE_Handle h, const QString &name)
{
    // Option 0 of a SANE device holds the number of options, itself included: with a count of 5
    // the loop looks at 1 to 4.
    SANE_Int count = 0;
    if (sane_control_option(h, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD)
        return -1;
    for (int i = 1; i < count; ++i) {
        const SANE_Option_Descriptor *d = sane_get_option_descriptor(h, i);
        if (d && d->name && name == QLatin1String(d->name))
            return i;
    }
    return -1;
}

QVariant optionValue(SANE_Handle h, int i, const SANE_Option_Descriptor *d)
{
    // At least one word long, so the casts below stay inside the buffer, with a zero after the
    // value that ends a string.
    std::vector<char> buffer(std::max<size_t>(d->size, sizeof(SANE_Word)) + 1, 0);
    if (sane_control_option(h, i, SANE_ACTION_GET_VALUE, buffer.data(), nullptr) != SANE_STATUS_GOOD)
        return {};
    switch (d->type) {
    case SANE_TYPE_INT: return int(*reinterpret_cast<SANE_Word *>(buffer.data()));
    case SANE_TYPE_FIXED: return SANE_UNFIX(*reinterpret_cast<SANE_Word *>(buffer.data()));
    case SANE_TYPE_STRING: return QString::fromUtf8(buffer.data());
    default: return {};
    }
}

void setOption(SANE_Handle h, const QString &name, const QVariant &value)
{
    // Looked up anew for each value, since setting one option can change which others are active.
    // A name the device lacks, or an option that is inactive or read-only, is passed over
    // silently.
    const int i = optionIndex(h, name);
    if (i < 0)
        return;
    const SANE_Option_Descriptor *d = sane_get_option_descriptor(h, i);
    if (!d || !SANE_OPTION_IS_SETTABLE(d->cap) || !SANE_OPTION_IS_ACTIVE(d->cap))
        return;
    SANE_Int info = 0;
    if (d->type == SANE_TYPE_INT) {
        SANE_Word w = value.toInt();
        sane_control_option(h, i, SANE_ACTION_SET_VALUE, &w, &info);
    } else if (d->type == SANE_TYPE_FIXED) {
        // SANE's fixed type has 16 fraction bits: 1.5 is sent as 98304.
        SANE_Word w = SANE_FIX(value.toDouble());
        sane_control_option(h, i, SANE_ACTION_SET_VALUE, &w, &info);
    } else if (d->type == SANE_TYPE_STRING) {
        QByteArray text = value.toString().toUtf8();
        // The backend works with a string buffer of the descriptor's size, so a shorter text is
        // lengthened to it.
        text.resize(std::max<qsizetype>(d->size, text.size() + 1));
        sane_control_option(h, i, SANE_ACTION_SET_VALUE, text.data(), &info);
    }
}

} // namespace

std::vector<TSaneDevice> SaneDevices()
{
    TSaneSession session;
    std::vector<TSaneDevice> devices;
    if (!session.ok())
        return devices;
    // SANE_TRUE asks for devices attached to this machine only. The list ends with a null pointer
    // and belongs to SANE, so the names are copied while the session lives.
    const SANE_Device **list = nullptr;
    if (sane_get_devices(&list, SANE_TRUE) != SANE_STATUS_GOOD || !list)
        return devices;
    for (int i = 0; list[i]; ++i)
        devices.push_back({QString::fromUtf8(list[i]->name),
                           QString(QString::fromUtf8(list[i]->vendor) + QLatin1Char(' ') + QString::fromUtf8(list[i]->model)).trimmed()});
    return devices;
}

std::vector<TSaneOption> SaneScanOptions(const QString &device)
{
    TSaneSession session;
    SANE_Handle h = session.open(device);
    std::vector<TSaneOption> options;
    for (const char *name : {"resolution", "mode"}) {
        const int i = optionIndex(h, QString::fromLatin1(name));
        if (i < 0)
            continue;
        const SANE_Option_Descriptor *d = sane_get_option_descriptor(h, i);
        TSaneOption o{QString::fromLatin1(name), QString::fromUtf8(d->title ? d->title : name), optionValue(h, i, d), {}};
        // A string list ends with a null pointer; a word list starts with its length, so {3, 75,
        // 150, 300} gives k = 1 to 3. With another kind of constraint, such as a range, Allowed
        // stays empty.
        if (d->constraint_type == SANE_CONSTRAINT_STRING_LIST)
            for (int k = 0; d->constraint.string_list[k]; ++k)
                o.Allowed << QString::fromUtf8(d->constraint.string_list[k]);
        else if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST)
            for (int k = 1; k <= d->constraint.word_list[0]; ++k)
                o.Allowed << (d->type == SANE_TYPE_FIXED ? QVariant(SANE_UNFIX(d->constraint.word_list[k]))
                                                         : QVariant(int(d->constraint.word_list[k])));
        options.push_back(o);
    }
    return options;
}

QImage SaneScan(const QString &device, const QVariantMap &options)
{
    TSaneSession session;
    SANE_Handle h = session.open(device);
    // The map is walked in key order, so "mode" is set before "resolution".
    for (auto it = options.begin(); it != options.end(); ++it)
        setOption(h, it.key(), it.value());
    SANE_Status s = sane_start(h);
    if (s == SANE_STATUS_CANCELLED)
        return {};
    if (s != SANE_STATUS_GOOD)
        throw NukError(QStringLiteral("The scan did not start: ") + QString::fromUtf8(sane_strstatus(s)));
    // Asked for after sane_start, because before it SANE gives only an estimate of the frame.
    SANE_Parameters p;
    if (sane_get_parameters(h, &p) != SANE_STATUS_GOOD)
        throw NukError(QStringLiteral("The scanner gave no page size"));
    // Devices that send red, green and blue as separate frames are refused here.
    if (p.format != SANE_FRAME_GRAY && p.format != SANE_FRAME_RGB)
        throw NukError(QStringLiteral("The scanner's frame format is not supported"));
    QByteArray data;
    SANE_Byte buffer[32768];
    for (;;) {
        SANE_Int length = 0;
        s = sane_read(h, buffer, sizeof buffer, &length);
        if (s == SANE_STATUS_EOF)
            break;
        if (s == SANE_STATUS_CANCELLED)
            return {};
        if (s != SANE_STATUS_GOOD)
            throw NukError(QStringLiteral("The scan failed: ") + QString::fromUtf8(sane_strstatus(s)));
        data.append(reinterpret_cast<const char *>(buffer), length);
    }
    sane_cancel(h);
    const int width = p.pixels_per_line;
    const int bpl = p.bytes_per_line;
    // A device that does not know the page length beforehand reports -1 lines; the height then
    // follows from the data: 1000 bytes at 300 a line make 3 rows.
    const int lines = p.lines > 0 ? p.lines : int(data.size() / std::max(1, bpl));
    const int channels = p.format == SANE_FRAME_RGB ? 3 : 1;
    QImage image(width, lines, QImage::Format_RGB32);
    for (int y = 0; y < lines; ++y) {
        const auto *row = reinterpret_cast<const uchar *>(data.constData()) + qsizetype(y) * bpl;
        if ((y + 1) * qsizetype(bpl) > data.size())
            break;
        auto *out = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            int v[3] = {0, 0, 0};
            // A 16-bit sample gives its second byte, the high one on a little-endian machine. In a
            // one-bit gray frame a set bit is black, highest bit first: pixel 10 is byte 1, mask
            // 0x20.
            for (int c = 0; c < channels; ++c) {
                if (p.depth == 8)
                    v[c] = row[x * channels + c];
                else if (p.depth == 16)
                    v[c] = row[(x * channels + c) * 2 + 1];
                else if (p.depth == 1)
                    v[c] = (row[(x * channels + c) / 8] & (0x80 >> ((x * channels + c) % 8))) ? 0 : 255;
            }
            out[x] = channels == 3 ? qRgb(v[0], v[1], v[2]) : qRgb(v[0], v[0], v[0]);
        }
    }
    return image;
}
