#pragma once

#include <QByteArray>

// The records of one row of an exchange file (.skn) as the format lays them
// out, built from its rules and not by the program's writer: the code left in
// C columns; unit, quantity and price right-aligned in 2, 9 and 12; the
// text's first 150 bytes space-filled, then C+23 spaces and the next 150 on
// line 2; while text remains, the code, 23 spaces and the next 150, then
// C+23 spaces and the next 150. Lines end in CR LF.
inline QByteArray SknLaidOut(const QByteArray &code, const QByteArray &unit, const QByteArray &qty,
                             const QByteArray &price, const QByteArray &text, int c)
{
    const auto left = [](const QByteArray &b, int width) -> QByteArray { return b + QByteArray(qMax(0, int(width - b.size())), ' '); };
    const auto right = [](const QByteArray &b, int width) -> QByteArray { return QByteArray(qMax(0, int(width - b.size())), ' ') + b; };
    QByteArray out;
    qsizetype at = 0;
    const auto next = [&] {
        const QByteArray piece = left(text.mid(at, 150), 150);
        at += 150;
        return piece;
    };
    const auto line = [&out](const QByteArray &start, const QByteArray &piece) {
        out.append(start);
        out.append(piece);
        out.append("\r\n");
    };
    QByteArray start = left(code, c);
    start.append(right(unit, 2));
    start.append(right(qty, 9));
    start.append(right(price, 12));
    line(start, next());
    line(QByteArray(c + 23, ' '), next());
    while (at < text.size()) {
        line(left(code, c).append(QByteArray(23, ' ')), next());
        line(QByteArray(c + 23, ' '), next());
    }
    return out;
}
