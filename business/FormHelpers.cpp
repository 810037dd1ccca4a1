/*
 * Places widgets at positions rounded to whole pixels, leaving their vertical position alone, and
 * turns a stream into Base64 lines.
 */
#include "FormHelpers.h"

#include <QIODevice>
#include <QLabel>
#include <QWidget>
#include <cmath>

namespace {

// Nearest integer, halves to even.
int roundEven(double value)
{
    return int(std::nearbyint(value));
}

} // namespace

void CenterDialogButtons(QWidget *form, QWidget *confirm, QWidget *cancel)
{
    // On a form 400 wide with a button of 80, the confirming button starts at 220 and the
    // cancelling one at 100, ending at 180: a gap of 20 on each side of the middle.
    const int width = confirm->width();
    const int middle = roundEven(form->width() / 2.0);
    confirm->move(middle + roundEven(width / 4.0), confirm->y());
    cancel->resize(width, cancel->height());
    cancel->move(middle - roundEven(width * 5 / 4.0), cancel->y());
}

void CenterLabelOnForm(QWidget *form, QLabel *label)
{
    label->move(roundEven((form->width() - label->width()) / 2.0), label->y());
}

void EncodeStreamBase64(QIODevice &stream, QStringList &lines)
{
    // 57 input bytes make one 76-character line, whatever the read size.
    QByteArray pending;
    for (;;) {
        const QByteArray block = stream.read(5700);
        pending += block;
        while (pending.size() >= 57) {
            lines << QString::fromLatin1(pending.left(57).toBase64());
            pending.remove(0, 57);
        }
        // A block under 5700 bytes is taken as the end, so the device must fill every earlier
        // read.
        if (block.size() < 5700)
            break;
    }
    // The last 1 to 56 bytes; only this line can carry "=" padding, as 57 divides by 3.
    if (!pending.isEmpty())
        lines << QString::fromLatin1(pending.toBase64());
}
