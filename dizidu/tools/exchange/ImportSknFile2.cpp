/*
 * Builds a dialog of five read-only text boxes, each with a button beside it, and turns the user's
 * click into the index of that row. The boxes and the label above them start empty, for the caller
 * to fill. A row's button stores its index in Choice and accepts the dialog, while the cancel
 * button rejects it and leaves Choice alone.
 */
#include "ImportSknFile2.h"

#include "core/lib/MultiLanguage.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TImportSknFile2::TImportSknFile2(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ImportSknFile2"));
    setWindowTitle(LangText("Import MOSH Format File", "קליטת קובץ בפורמט משהב\"ש"));
    setLayoutDirection(HebrewInterface ? Qt::RightToLeft : Qt::LeftToRight);
    auto *layout = new QVBoxLayout(this);
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setWordWrap(true);
    layout->addWidget(Label1);
    auto *grid = new QGridLayout;
    for (int i = 0; i < 5; ++i) {
        Memo[i] = new QPlainTextEdit(this);
        Memo[i]->setObjectName(QStringLiteral("Memo%1").arg(i + 1));
        Memo[i]->setReadOnly(true);
        Memo[i]->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        Memo[i]->setFixedHeight(64);
        Memo[i]->setMinimumWidth(520);
        // The text decides its own direction: a wrong encoding shows as it is.
        Memo[i]->setLayoutDirection(Qt::RightToLeft);
        SpeedButton[i] = new QPushButton(LangText("<<Here", "כאן>>"), this);
        SpeedButton[i]->setObjectName(QStringLiteral("SpeedButton%1").arg(i + 1));
        // The row index is captured by value because i changes as the loop goes on. Choice is set
        // before accept(), which ends a modal run and lets the caller read it.
        connect(SpeedButton[i], &QPushButton::clicked, this, [this, i] {
            Choice = i;
            accept();
        });
        grid->addWidget(SpeedButton[i], i, 0, Qt::AlignTop);
        grid->addWidget(Memo[i], i, 1);
    }
    layout->addLayout(grid);
    NoneButton = new QPushButton(LangText("None of these - cancel", "אף אחד מאלה - ביטול"), this);
    NoneButton->setObjectName(QStringLiteral("NoneButton"));
    connect(NoneButton, &QPushButton::clicked, this, &QDialog::reject);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(NoneButton);
    bottom->addStretch(1);
    layout->addLayout(bottom);
}

void TImportSknFile2::showEvent(QShowEvent *event)
{
    // Every showing starts again from 0, which is also the first row's index, so after a cancel
    // only the dialog's result tells that nothing was chosen.
    Choice = 0;
    QDialog::showEvent(event);
}
