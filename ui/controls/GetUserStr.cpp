/*
 * Asks for one line of text in a modal dialog, taken from an edit box or from an editable combo
 * box. Execute picks the box by UseList, stores the checks for this call, runs the dialog and
 * returns the modal result with the text. The OK handler closes the dialog with 1 when the checks
 * pass; otherwise it shows a message and leaves it open. UseList and the combo's items have to be
 * set before Execute, and UseList goes back to false at its end.
 */
#include "GetUserStr.h"

#include "core/lib/MessageBoxes.h"
#include "core/lib/MultiLanguage.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>

TGetUserStr::TGetUserStr(QWidget *parent)
    : QDialog(parent)
{
    setLayoutDirection(Qt::RightToLeft);
    setFixedSize(521, 167);
    Panel1 = new QFrame(this);
    Panel1->setGeometry(0, 0, 521, 41);
    Panel1->setAutoFillBackground(true);
    QPalette pal = Panel1->palette();
    pal.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
    Panel1->setPalette(pal);
    Label1 = new QLabel(Panel1);
    Label1->setGeometry(10, 10, 501, 21);
    Label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(24, 64, 473, 24);
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    // The user may type an answer that is not among the items; UserAns returns the text of the
    // box, not an index.
    ComboBox1->setEditable(true);
    ComboBox1->hide();
    BitBtn1 = new QPushButton(QStringLiteral("אישור"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(290, 118, 100, 30);
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton(QStringLiteral("ביטול"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setGeometry(131, 118, 100, 30);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { done(2); });
}

// The form has no parent and is not deleted here, so it is shared by its callers and keeps its
// state, such as the combo's items, from one call to the next.
TGetUserStr *GetUserStrForm()
{
    static TGetUserStr *form = nullptr;
    if (!form)
        form = new TGetUserStr();
    return form;
}

void TGetUserStr::Execute(const QString &caption, const QString &prompt, TGetUserStrResult &result,
                          const QString &defaultText, bool numeric, const QString &errorText, bool required)
{
    if (UseList) {
        // The combo takes the edit's exact place, so one layout serves both ways of asking.
        ComboBox1->setGeometry(Edit1->geometry());
        if (ComboBox1->count() > 0)
            ComboBox1->setCurrentIndex(0);
        ComboBox1->show();
        Edit1->hide();
    } else {
        ComboBox1->hide();
        Edit1->show();
    }
    m_errorText = errorText.isEmpty() ? LangText("Please enter reason", "חובה להזין סיבה") : errorText;
    m_numeric = numeric;
    m_required = required;
    setWindowTitle(caption);
    Label1->setText(prompt);
    Edit1->setText(defaultText);
    // Comes after the first item was selected above, so the default text, even an empty one, is
    // what the box shows at the start.
    ComboBox1->setEditText(defaultText);
    result.ModalResult = exec();
    result.Text = UserAns();
    // Cleared only after UserAns has run: the same flag decides there which box is read, and
    // clearing it earlier would return the edit's text.
    UseList = false;
}

QString TGetUserStr::UserAns() const { return UseList ? ComboBox1->currentText() : Edit1->text(); }

// The checks run on a trimmed copy, while Execute returns the text as typed. An empty text is no
// number, so a numeric request refuses it even when the answer is not required. "12.5" passes
// whatever the regional settings are.
void TGetUserStr::BitBtn1Click()
{
    const QString answer = UserAns();
    if (m_required && answer.trimmed().isEmpty()) {
        ShowMsg(m_errorText);
        return;
    }
    if (m_numeric) {
        bool ok = false;
        QLocale::c().toDouble(answer.trimmed(), &ok);
        if (!ok) {
            ShowMsg(QStringLiteral("חייב להזין מספר"));
            return;
        }
    }
    done(1);
}

void TGetUserStr::showEvent(QShowEvent *event)
{
    // The focus goes to the box UserAns will read; the other one is hidden.
    QDialog::showEvent(event);
    if (UseList)
        ComboBox1->setFocus();
    else
        Edit1->setFocus();
}
