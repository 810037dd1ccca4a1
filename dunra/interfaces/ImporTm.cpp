#include "ImporTm.h"

#include "dunra/documents/DM.h"
#include "dunra/documents/DunraUi.h"
#include "dunra/documents/NoteRules.h"

#include "business/CustomerNumber.h"
#include "business/ItemPrices.h"
#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/SpeedQuery.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "platform/base/NukError.h"
#include "platform/db/DbConnection.h"
#include "platform/office/XlsReader.h"
#include "platform/office/XlsxReader.h"
#include "ui/controls/NukListBoxNoDb.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QVBoxLayout>
#include <functional>

namespace Dunra {

namespace {

// The cells of the first sheet, whichever kind of workbook.
struct TSheet
{
    std::function<QString(int, int)> value;
    int maxRow = 0, maxColumn = 0;
};

} // namespace

TImporTm::TImporTm(TDM &dm, QWidget *parent)
    : QDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("ImporTm"));
    setWindowTitle(LangText("Import delivery notes from an Excel file", "קליטת תעודות משלוח מקובץ אקסל"));
    auto *root = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    SpkBox = new TNukListBoxNoDb(this);
    SpkBox->setObjectName(QStringLiteral("Spk"));
    SpkBox->SetLookupDataset(m_dm.Tb_Spk2);
    SpkBox->SetLookupField(QStringLiteral("Spk"));
    SpkBox->LookupCod = QStringLiteral("Spk");
    SpkBox->LookupTeur = QStringLiteral("Name");
    SpkBox->DisplayFields = QStringLiteral("Spk;Name");
    SpkBox->DisplayFieldsWidth = QStringLiteral("50;200");
    SpkBox->ShowDisplayText = true;
    SpkBox->setMaximumWidth(100);
    SpkName = new QLabel(this);
    SpkName->setObjectName(QStringLiteral("SpkName"));
    SpkName->setMinimumWidth(200);
    auto *spkRow = new QHBoxLayout;
    spkRow->addWidget(SpkBox);
    spkRow->addWidget(SpkName, 1);
    form->addRow(LangText("Supplier name", "שם ספק"), spkRow);
    // The chosen supplier's name beside its code.
    SpkBox->OnChange = [this](TNukListBoxNoDb &) { showSupplierName(); };
    auto *fileRow = new QHBoxLayout;
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    NukListBtn1 = new QPushButton(QStringLiteral("..."), this);
    NukListBtn1->setObjectName(QStringLiteral("NukListBtn1"));
    NukListBtn1->setFixedWidth(30);
    fileRow->addWidget(Edit1, 1);
    fileRow->addWidget(NukListBtn1);
    form->addRow(LangText("File", "קובץ"), fileRow);
    root->addLayout(form);
    auto *layoutText = new QLabel(this);
    layoutText->setObjectName(QStringLiteral("Layout"));
    layoutText->setText(QStringList{
        LangText("File layout:", "מבנה הקובץ:"),
        LangText("A file with a single sheet holding these columns:", "קובץ עם גליון בודד הכולל את העמודות הבאות:"),
        LangText("Column A - project code", "עמודה A - קוד פרויקט"),
        LangText("Column B - note number", "עמודה B - מספר תעודה"),
        LangText("Column C - date (dd.mm.yyyy)", "עמודה C - תאריך (dd.mm.yyyy)"),
        LangText("Column D - item code", "עמודה D - קוד פריט"),
        LangText("Column E - quantity", "עמודה E - כמות"),
        LangText("Column F - line number (for notes of several items)", "עמודה F - מספר שורה (עבור תעדות מרובות פריטים)"),
        LangText("Column G - space code (for detail by spaces)", "עמודה G - קוד חלל (עבור פירוט לחללים)"),
        LangText("The items start on the sheet's first row", "רשימת הפריטים מתחילה בשורה 1 בגליון האקסל")}
                            .join(QLatin1Char('\n')));
    root->addWidget(layoutText);
    auto *buttons = new QHBoxLayout;
    BitBtn2 = new QPushButton(LangText("OK", "אישור"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn3 = new QPushButton(LangText("Cancel", "ביטול"), this);
    BitBtn3->setObjectName(QStringLiteral("BitBtn3"));
    buttons->addStretch(1);
    buttons->addWidget(BitBtn2);
    buttons->addWidget(BitBtn3);
    buttons->addStretch(1);
    root->addLayout(buttons);
    PickFile = [this] {
        return QFileDialog::getOpenFileName(this, QString(), QString(), QStringLiteral("Excel files (*.xls *.xlsx)"));
    };
    connect(NukListBtn1, &QAbstractButton::clicked, this, [this] {
        const QString file = PickFile();
        if (!file.isEmpty())
            Edit1->setText(file);
    });
    connect(BitBtn2, &QAbstractButton::clicked, this, [this] { BitBtn2Click(); });
    connect(BitBtn3, &QAbstractButton::clicked, this, &QDialog::reject);
}

void TImporTm::FormShow()
{
    if (!m_dm.Tb_Spk2->Active())
        m_dm.Tb_Spk2->Open();
    SpkBox->RefreshText();
    showSupplierName();
    Edit1->clear();
}

void TImporTm::showSupplierName()
{
    TNukTable &spk = *m_dm.Tb_Spk2;
    SpkName->setText(spk.Active() && !spk.IsEmpty() ? spk.FieldByName(QStringLiteral("Name")).AsString() : QString());
}

QDate TImporTm::ParseDate(const QString &text)
{
    const QStringList parts = text.trimmed().split(QLatin1Char('.'));
    if (parts.size() != 3)
        return {};
    bool okD = false, okM = false, okY = false;
    const int d = parts.at(0).trimmed().toInt(&okD), m = parts.at(1).trimmed().toInt(&okM);
    const QString y = parts.at(2).trimmed();
    const int year = y.toInt(&okY);
    // A two-digit year would be read as the first century.
    if (!okD || !okM || !okY || y.size() != 4)
        return {};
    return QDate(year, m, d);
}

QList<TImporTm::TRow> TImporTm::ReadRows(const QString &file)
{
    TSheet sheet;
    std::unique_ptr<TXlsReader> xls;
    std::unique_ptr<TXlsxReader> xlsx;
    try {
        if (QFileInfo(file).suffix().toLower() == QLatin1String("xls")) {
            xls = std::make_unique<TXlsReader>(file);
            sheet = {[&](int r, int c) { return xls->Value(r, c); }, xls->MaxRow(), xls->MaxColumn()};
        } else {
            xlsx = std::make_unique<TXlsxReader>(file);
            sheet = {[&](int r, int c) { return xlsx->Value(r, c); }, xlsx->MaxRow(), xlsx->MaxColumn()};
        }
    } catch (const std::exception &e) {
        throw TRowError{0, QString::fromUtf8(e.what())};
    }
    QList<TRow> rows;
    for (int r = 1; r <= sheet.maxRow; ++r) {
        const QString pr = sheet.value(r, 1).trimmed();
        if (pr.isEmpty())
            continue;
        TRow row;
        row.SheetRow = r;
        row.Pr = pr;
        row.Tm = sheet.value(r, 2).trimmed();
        row.Tar = ParseDate(sheet.value(r, 3));
        if (!row.Tar.isValid())
            throw TRowError{r, QStringLiteral("תאריך לא תקין: ") + sheet.value(r, 3)};
        row.Item = sheet.value(r, 4).trimmed();
        bool ok = false;
        row.Kam = sheet.value(r, 5).trimmed().toDouble(&ok);
        if (!ok)
            throw TRowError{r, QStringLiteral("כמות לא תקינה: ") + sheet.value(r, 5)};
        const int ln = sheet.value(r, 6).trimmed().toInt(&ok);
        row.Ln = ok && ln != 0 ? ln : 1;
        row.Sp = sheet.maxColumn >= 7 ? sheet.value(r, 7).trimmed() : QString();
        if (row.Tm.isEmpty())
            throw TRowError{r, QStringLiteral("חסר מספר תעודה")};
        rows << row;
    }
    return rows;
}

void TImporTm::Import(TDM &m_dm, const QString &file, int spk)
{
    const QList<TRow> rows = ReadRows(file);
    // The items and the rules are read before the transaction opens: the
    // rows stay locked only while they are written.
    const TRemoteSqlQuery remote = m_dm.Notes->RemoteQuery;
    const int customer = GetCustomerNumber(m_dm.DB);
    QMap<QString, TItemSpkData> items;
    QList<TItemSpkData> data;
    QMap<QString, QString> refusals;
    for (const TRow &row : rows) {
        const QString noteKey = row.Pr + QChar(0) + row.Tm;
        if (!refusals.contains(noteKey))
            refusals.insert(noteKey, m_dm.Notes->NoteWriteRefusal(row.Pr, spk, row.Tm, row.Tar));
        if (!refusals.value(noteKey).isEmpty())
            throw TRowError{row.SheetRow, refusals.value(noteKey)};
        const QString itemKey = row.Pr + QChar(0) + row.Item + QChar(0) + row.Tar.toString(Qt::ISODate);
        if (!items.contains(itemKey)) {
            TItemSpkData d;
            try {
                GetItemSpkData(m_dm.DB, remote, row.Item, spk, customer, row.Pr, QDateTime(row.Tar, QTime(0, 0)), d);
            } catch (const std::exception &e) {
                throw TRowError{row.SheetRow, QString::fromUtf8(e.what())};
            }
            items.insert(itemKey, d);
        }
        data << items.value(itemKey);
    }
    DbTransaction transaction(RequireConnection(m_dm.DB));
    const QString user = m_dm.Ui().UserName();
    const QDateTime today(QDate::currentDate(), QTime(0, 0));
    for (int i = 0; i < rows.size(); ++i) {
        const TRow &row = rows.at(i);
        const TItemSpkData &d = data.at(i);
        try {
            auto q = NewSpeedQuery(m_dm.DB);
            q->SQL << QStringLiteral("INSERT INTO Tm (Pr,Spk,Tm,Tar,Rem,TarInsert,UserMazin) VALUES "
                                     "(:Pr,:Spk,:Tm,:Tar,NULL,:TarInsert,:UserMazin) ON CONFLICT (Pr,Spk,Tm) DO NOTHING;")
                   << QStringLiteral("INSERT INTO TmDet (Pr,Spk,Tm,Ln,Item,Teur,TeurYm,Kam,Mash,Fac,Prc,ItemNuk,Sp) "
                                     "VALUES (:Pr,:Spk,:Tm,:Ln,:Item,:Teur,:TeurYm,:Kam,:Mash,:Fac,:Prc,:ItemNuk,:Sp)")
                   << QStringLiteral("ON CONFLICT (Pr,Spk,Tm,Ln) DO UPDATE SET Item=EXCLUDED.Item,Teur=EXCLUDED.Teur,"
                                     "TeurYm=EXCLUDED.TeurYm,Kam=EXCLUDED.Kam,Mash=EXCLUDED.Mash,Fac=EXCLUDED.Fac,"
                                     "Prc=EXCLUDED.Prc,ItemNuk=EXCLUDED.ItemNuk,Sp=EXCLUDED.Sp");
            q->ParamByName(QStringLiteral("Pr")).SetAsString(row.Pr);
            q->ParamByName(QStringLiteral("Spk")).SetAsInteger(spk);
            q->ParamByName(QStringLiteral("Tm")).SetAsString(row.Tm);
            q->ParamByName(QStringLiteral("Tar")).SetAsDateTime(QDateTime(row.Tar, QTime(0, 0)));
            q->ParamByName(QStringLiteral("TarInsert")).SetAsDateTime(today);
            q->ParamByName(QStringLiteral("UserMazin")).SetAsString(user);
            q->ParamByName(QStringLiteral("Ln")).SetAsInteger(row.Ln);
            q->ParamByName(QStringLiteral("Item")).SetAsString(row.Item);
            q->ParamByName(QStringLiteral("Teur")).SetAsString(d.Teur);
            q->ParamByName(QStringLiteral("TeurYm")).SetAsString(d.TeurYm);
            q->ParamByName(QStringLiteral("Kam")).SetAsFloat(row.Kam);
            if (d.Mash.isEmpty())
                q->ParamByName(QStringLiteral("Mash")).Clear();
            else
                q->ParamByName(QStringLiteral("Mash")).SetAsString(d.Mash);
            q->ParamByName(QStringLiteral("Fac")).SetAsFloat(d.MashFac);
            q->ParamByName(QStringLiteral("Prc")).SetAsFloat(d.Prc);
            q->ParamByName(QStringLiteral("ItemNuk")).SetAsString(d.ItemNuk);
            if (row.Sp.isEmpty())
                q->ParamByName(QStringLiteral("Sp")).Clear();
            else
                q->ParamByName(QStringLiteral("Sp")).SetAsString(row.Sp);
            q->ExecSQL();
        } catch (const std::exception &e) {
            throw TRowError{row.SheetRow, QString::fromUtf8(e.what())};
        }
    }
    transaction.commit();
}

void TImporTm::BitBtn2Click()
{
    const int spk = m_dm.Tb_Spk2->Active() && !m_dm.Tb_Spk2->IsEmpty()
                        ? int(m_dm.Tb_Spk2->FieldByName(QStringLiteral("Spk")).AsInteger())
                        : 0;
    if (spk == 0 || Edit1->text().trimmed().isEmpty()) {
        m_dm.Ui().ShowMessage(LangText("Choose a supplier and a file", "יש לבחור ספק וקובץ"));
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        Import(m_dm, Edit1->text().trimmed(), spk);
    } catch (const TRowError &e) {
        QApplication::restoreOverrideCursor();
        m_dm.Ui().ShowMessage(QStringLiteral("התגלתה בעיה בשורה ") + QString::number(e.SheetRow) +
                              QStringLiteral(": ") + e.Message);
        m_dm.Ui().ShowMessage(QStringLiteral("הקליטה בוטלה!"));
        return;
    } catch (const std::exception &e) {
        QApplication::restoreOverrideCursor();
        m_dm.Ui().ShowMessage(QString::fromUtf8(e.what()));
        m_dm.Ui().ShowMessage(QStringLiteral("הקליטה בוטלה!"));
        return;
    }
    QApplication::restoreOverrideCursor();
    if (m_dm.Tb_Tm->Active()) {
        m_dm.Tb_Tm->Close();
        m_dm.Tb_Tm->Open();
    }
    m_dm.Ui().ShowMessage(QStringLiteral("בוצע"));
    accept();
}

} // namespace Dunra
