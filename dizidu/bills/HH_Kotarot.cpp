/*
 * Shows the four title texts of a printed bill in two one-line boxes and two multi-line boxes, and
 * hands them back as one array. A caller fills the dialog with SetTitles, runs it, and reads
 * Titles when the result is 1. Both methods use the same index order: 0 and 1 are the edit boxes,
 * 2 and 3 the memos. Line breaks are carriage returns outside the dialog and line feeds inside it,
 * so each direction converts them.
 */
#include "HH_Kotarot.h"

#include "core/lib/MultiLanguage.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

THH_Kotarot::THH_Kotarot(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("HH_Kotarot"));
    setWindowTitle(LangText("Bill Titles", "עדכון כותרת לחשבון"));
    setLayoutDirection(HebrewInterface ? Qt::RightToLeft : Qt::LeftToRight);
    auto *grid = new QGridLayout(this);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo2 = new QPlainTextEdit(this);
    Memo2->setObjectName(QStringLiteral("Memo2"));
    for (QPlainTextEdit *m : {Memo1, Memo2}) {
        // Tab moves on to the next box; otherwise it would put a tab character into the printed
        // title.
        m->setTabChangesFocus(true);
        m->setMaximumHeight(80);
    }
    grid->addWidget(new QLabel(LangText("Print Date", "תאריך הדפסה"), this), 0, 0);
    grid->addWidget(Edit1, 0, 1);
    grid->addWidget(new QLabel(LangText("Produced", "הופק"), this), 1, 0);
    grid->addWidget(Edit2, 1, 1);
    grid->addWidget(new QLabel(LangText("Title", "כותרת"), this), 2, 0);
    grid->addWidget(Memo1, 2, 1);
    grid->addWidget(new QLabel(LangText("Details", "פרטים"), this), 3, 0);
    grid->addWidget(Memo2, 3, 1);
    auto *buttons = new QHBoxLayout;
    BitBtn1 = new QPushButton(LangText("OK", "אישור"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2 = new QPushButton(LangText("Cancel", "ביטול"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    for (QPushButton *b : {BitBtn1, BitBtn2}) {
        // Buttons in a QDialog are auto-default unless told otherwise, and Enter in an edit box
        // would then press OK and close the dialog.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    grid->addLayout(buttons, 4, 0, 1, 2);
    // Escape or the window's close button gives 0 and Cancel gives 2, so a caller has to test for
    // 1 and not for "not 0".
    connect(BitBtn1, &QPushButton::clicked, this, [this] { done(1); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { done(2); });
    resize(560, 320);
}

void THH_Kotarot::SetTitles(const std::array<QString, 4> &titles)
{
    const auto lines = [](QString text) { return text.replace(QLatin1Char('\r'), QLatin1Char('\n')); };
    Edit1->setText(titles[0]);
    Edit2->setText(titles[1]);
    Memo1->setPlainText(lines(titles[2]));
    Memo2->setPlainText(lines(titles[3]));
}

std::array<QString, 4> THH_Kotarot::Titles() const
{
    const auto lines = [](QString text) { return text.replace(QLatin1Char('\n'), QLatin1Char('\r')); };
    return {Edit1->text(), Edit2->text(), lines(Memo1->toPlainText()), lines(Memo2->toPlainText())};
}
