#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class QLineEdit;
class QTimer;

// The hint window beside a search edit that explains the "+" and "-" search
// syntax. One hint shows at a time; it frees itself within a second once the
// mouse is no longer over its edit.
class THelpWindow : public QWidget
{
    Q_OBJECT
public:
    explicit THelpWindow(QWidget *edit, const QString &text, bool largeFont);

    const QString &Text() const { return m_text; }
    QWidget *Edit() const { return m_edit; }
    QTimer *Timer() const { return m_timer; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void tick();

    QString m_text;
    QPointer<QWidget> m_edit;
    QTimer *m_timer;
};

// The three lines of the search syntax.
QString GetFindSyntaxHint();
// ShowEditHint(edit, text, normal font, no offset, below).
void ShowFindSyntaxHint(QWidget *edit, const QString &text);
// Shows the hint below the edit (or above it, moved up by the hint's height
// when offset), kept 20 pixels inside the desktop's right edge. Nothing when
// the edit already shows it.
void ShowEditHint(QWidget *edit, const QString &text, bool largeFont, bool offset, bool above);
void HideFindSyntaxHint();
// The hint shown now, nullptr when none.
THelpWindow *ShownHint();
// Where the hint's rectangle lands for an edit at editTopLeft (screen) of
// that size, a text block of textSize, on a desktop that wide.
QRect HintRect(QPoint editTopLeft, QSize editSize, QSize textSize, int desktopWidth, bool offset, bool above);
