/*
 * Builds a modal dialog that takes a free-text reason and ends with a numeric result. A caller
 * gets the shared instance from RejectForm(), sets ReasonRequired before running it and reads
 * Memo1 and ComboBox1 afterwards. OK goes through BitBtn1Click, which may refuse to close; Cancel
 * calls done directly, and Escape reaches the same override.
 */
#include "RejectForm.h"

#include "core/lib/MessageBoxes.h"
#include "core/lib/MultiLanguage.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

TRejectForm::TRejectForm(QWidget *parent)
    : QDialog(parent)
{
    setLayoutDirection(Qt::RightToLeft);
    setWindowTitle(QStringLiteral("הוספת סעיף"));
    resize(608, 398);
    Panel1 = new QFrame(this);
    Panel1->setGeometry(0, 0, 608, 41);
    Panel1->setAutoFillBackground(true);
    QPalette pal = Panel1->palette();
    pal.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
    Panel1->setPalette(pal);
    Label1 = new QLabel(QStringLiteral("סרוב הוספת סעיף"), Panel1);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setGeometry(16, 90, 576, 240);
    Panel2 = new QFrame(this);
    Panel2->setGeometry(16, 48, 576, 36);
    Label2 = new QLabel(QStringLiteral("חזור לתחנה"), Panel2);
    Label2->setGeometry(480, 8, 90, 20);
    ComboBox1 = new QComboBox(Panel2);
    ComboBox1->setGeometry(250, 6, 220, 24);
    Panel2->setFrameShape(QFrame::NoFrame);
    Panel2->hide();
    BitBtn1 = new QPushButton(QStringLiteral("אישור"), this);
    BitBtn1->setGeometry(330, 345, 100, 30);
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton(QStringLiteral("ביטול"), this);
    BitBtn2->setGeometry(178, 345, 100, 30);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    // Cancel ends with 2 while Escape ends with QDialog's own 0, so only 1 means confirmed.
    connect(BitBtn2, &QPushButton::clicked, this, [this] { done(2); });
}

TRejectForm *RejectForm()
{
    // Made once and kept, so ReasonRequired carries over from one caller to the next unless set
    // again.
    static TRejectForm *form = nullptr;
    if (!form)
        form = new TRejectForm();
    return form;
}

void TRejectForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The text is wiped at show, not at close: the reason stays readable after the dialog ends,
    // and text put in beforehand is lost.
    Memo1->clear();
    if (ReasonRequired)
        Memo1->setFocus();
    else
        BitBtn1->setFocus();
    Label1->adjustSize();
    // Placed by hand 20 pixels from the right edge: in the 608 wide panel a label 120 wide starts
    // at 468.
    Label1->move(Panel1->width() - Label1->width() - 20, (Panel1->height() - Label1->height()) / 2);
}

void TRejectForm::BitBtn1Click()
{
    if (ReasonRequired && Memo1->toPlainText().trimmed().isEmpty()) {
        ShowMsg(LangText("Please enter reason", "חובה להזין סיבה"));
        Memo1->setFocus();
        return;
    }
    done(1);
}

void TRejectForm::done(int result)
{
    Panel2->hide();
    QDialog::done(result);
}
