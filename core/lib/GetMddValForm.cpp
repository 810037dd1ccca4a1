/*
 * Builds the dialog for an index value and connects it to the process-wide prompt.
 * InstallGetMddValForm registers one lasting prompt object, whose ask opens a new form over the
 * active window, runs it modally and passes on the answer. The form itself only collects input: it
 * neither checks the value nor stores it.
 */
#include "GetMddValForm.h"

#include "MultiLanguage.h"

#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

TGetMddValForm::TGetMddValForm(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("GetMddValForm"));
    setLayoutDirection(Qt::RightToLeft);
    setWindowTitle(QStringLiteral("נתוני מדד"));
    setFixedSize(440, 170);
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(16, 14, 408, 40);
    Label1->setWordWrap(true);
    // AlignLeading follows the layout direction, so the text starts at the right in a
    // right-to-left layout.
    Label1->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    Label2 = new QLabel(QStringLiteral("ערך מדד"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(304, 66, 120, 24);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(156, 66, 140, 24);
    CheckBox1 = new QCheckBox(QStringLiteral("עדכן טבלאת מדדים"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setGeometry(16, 98, 408, 24);
    CheckBox1->setChecked(true);
    BitBtn1 = new QPushButton(QStringLiteral("אישור"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(228, 130, 96, 30);
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton(QStringLiteral("ביטול"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setGeometry(116, 130, 96, 30);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    if (!HebrewInterface) {
        setWindowTitle(QStringLiteral("Index Info"));
        Label2->setText(QStringLiteral("Index Value"));
        BitBtn1->setText(QStringLiteral("OK"));
        BitBtn2->setText(QStringLiteral("Cancel"));
        CheckBox1->setText(QStringLiteral("Update Database Index Table"));
        ApplyLeftToRightLayout(this);
    }
    // The size fixed above makes rect() final before the window is shown. An available area of
    // 1920 by 1040 at the origin gives 959-219 = 740 and 519-84 = 435. Without a primary screen
    // the position is not set.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TIndexValueAnswer TGetMddValForm::ask(const QString &text)
{
    Label1->setText(text);
    Edit1->clear();
    Edit1->setFocus();
    TIndexValueAnswer answer;
    // exec blocks until the dialog closes. The text and the check box are read after a cancel too,
    // so the caller must look at accepted first.
    answer.accepted = exec() == QDialog::Accepted;
    answer.text = Edit1->text();
    answer.store = CheckBox1->isChecked();
    return answer;
}

namespace {

// A fresh dialog for every question: the language and the check box start
// as on creation each time.
class TGetMddValPrompt : public TIndexValuePrompt
{
public:
    TIndexValueAnswer ask(const QString &text) override
    {
        // The form lives only for this question; the answer is returned by value and outlasts it.
        TGetMddValForm form(QApplication::activeWindow());
        return form.ask(text);
    }
};

} // namespace

void InstallGetMddValForm()
{
    // Static because only its address is handed over, and it must remain valid after this function
    // returns.
    static TGetMddValPrompt prompt;
    SetIndexValuePrompt(&prompt);
}
