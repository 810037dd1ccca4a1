#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

namespace Dunra {

// A list of messages (the invoices that cannot be moved to accounting, a
// report of errors): callers set the caption, clear and fill the lines and
// show it; "אישור" closes it.
class TMemoForm : public QDialog
{
    Q_OBJECT
public:
    explicit TMemoForm(QWidget *parent = nullptr);

    QPlainTextEdit *Memo1 = nullptr; // both scroll bars, no wrapping
    QPushButton *BitBtn1 = nullptr;  // "אישור"
};

} // namespace Dunra
