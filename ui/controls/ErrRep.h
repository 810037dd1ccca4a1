#pragma once

#include <QDialog>

class QFrame;
class QPagedPaintDevice;
class QPushButton;
class TStringGrid;

// Lists the problems a check found, one tab-separated line each (the first
// line added is the header), and prints them.
class TErrRep : public QDialog
{
    Q_OBJECT
public:
    explicit TErrRep(QWidget *parent = nullptr);

    TStringGrid *StringGrid1;
    QFrame *BottomPanel;
    QPushButton *SpeedButton2; // print
    QFrame *Panel2;
    QPushButton *SpeedButton1; // close
    bool HasLines() const { return m_hasLines; }

    // The first line fixes the column count; later lines keep that many
    // fields (the rest dropped).
    void AddLine(const QString &line);
    void Clear();
    // Right-aligned lines, one row each (cells joined by tabs), new pages as
    // needed.
    void PrintTo(QPagedPaintDevice &device);
    void SpeedButton2Click();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    bool m_hasLines = false;
};

TErrRep *ErrRep();
