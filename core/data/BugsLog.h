#pragma once

#include <QDialog>

class QPlainTextEdit;
class QSplitter;

// The error-tracking window ("מעקב שגיאות") of Dizidu: two read-only text
// boxes under each other, parted by a splitter. Start-up steps write their
// log lines into the first (the price-index update) and tools put the
// statement they run into the second; the window keeps the lines for the
// run and shows them when opened (modally, from the sub-project window).
// The first box takes the window's room; the second starts small.
class TBugsLog : public QDialog
{
    Q_OBJECT
public:
    explicit TBugsLog(QWidget *parent = nullptr);

    QPlainTextEdit *Memo1() const { return m_memo1; }
    QPlainTextEdit *Memo2() const { return m_memo2; }
    QSplitter *Splitter1() const { return m_splitter; }

private:
    QSplitter *m_splitter;
    QPlainTextEdit *m_memo1;
    QPlainTextEdit *m_memo2;
};

// The process's error-tracking window, made (hidden) on first use and kept
// until the program ends, so lines written before it is opened are shown.
TBugsLog *BugsLog();
