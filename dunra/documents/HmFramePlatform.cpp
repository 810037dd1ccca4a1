// The outside invoice platform: the current invoice posted with its file,
// and the steps after an invoice's last signature.
#include "HmFrame.h"
#include "BillFrame.h"
#include "CopyOrder.h"

#include "DM.h"
#include "DunraUi.h"
#include "ExpenseLink.h"
#include "InvoiceRules.h"
#include "InvoiceLineRules.h"
#include "InvoiceViews.h"
#include "NoteFiles.h"
#include "NoteRules.h"
#include "Main.h"
#include "MainWindowServices.h"
#include "RowValues.h"
#include "UpdateHatimotForm.h"
#include "GuardedAction.h"
#include "InvoicePrintRequest.h"
#include "InvoiceFormServices.h"
#include "TashForm.h"

#include "business/ApprovalEngine.h"
#include "business/InvoiceJson.h"
#include "business/ServerServices.h"
#include "core/data/ConnectionSetup.h"
#include "core/data/GetQuery.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/SpeedQuery.h"
#include "core/lib/DateHelpers.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/Splash.h"
#include "core/lib/SqlLiterals.h"
#include "core/lib/WebFileStore.h"
#include "platform/base/Settings.h"
#include "ui/controls/Hlp.h"
#include "platform/base/NukError.h"
#include "platform/db/DbConnection.h"
#include "platform/db/Field.h"
#include "ui/controls/SpeedButton.h"
#include "ui/grid/GridHelpers.h"
#include "ui/grid/NukGrid.h"
#include "ui/reports/BakaraForTpr.h"
#include "ui/expenses/ExpenseInfoForm.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QRadioButton>
#include <QSettings>
#include <QTabWidget>

namespace Dunra {

using RowValues::I;
using RowValues::IsNull;
using RowValues::S;
using RowValues::Scalar;

// ---------------------------------------------------------------- the invoice platform

QString THmFrame::PlatformUrl()
{
    // Where invoices go is the installation's choice, never a user's: the
    // host comes from the shipped defaults or the administrator's
    // configuration, and the scheme is always https.
    QString host = NukSettings::systemValue(QStringLiteral("InvoicePlatform"), QStringLiteral("Host")).toString().trimmed();
    // The setting must be a bare host. A slash would bring in a path of its own, and an "@" would
    // turn the text before it into user information and move the real host behind it. Such a
    // value, a blank one or one with an inner space gives an empty address, which PostToPlatform
    // takes as not configured.
    if (host.isEmpty() || host.contains(QLatin1Char('/')) || host.contains(QLatin1Char('@')) ||
        host.contains(QLatin1Char(' ')))
        return {};
    return QStringLiteral("https://") + host + QStringLiteral("/api/from_nuk_to_setcontrol");
}

// Sends the current invoice and its file to the platform and, on a confirmed answer, sets the
// accounting mark. True means the platform confirmed it; each refusal returns false after a
// message, except an empty list, which is silent. The automatic flag, set by
// OnInvoiceFullyApproved, changes which messages appear, not what is sent.
bool THmFrame::PostToPlatform(bool automatic)
{
    TNukTable &hm = *m_dm.Tb_Hm2;
    TDunraUi &ui = m_dm.Ui();
    if (!hm.Active() || hm.IsEmpty())
        return false;
    const QString failed = LangText("The invoice was not sent to the invoice platform: ",
                                    "החשבונית לא הועברה לפלטפורמת החשבוניות: ");
    const QString url = PlatformUrl();
    if (url.isEmpty()) {
        ui.ShowMessage(failed + LangText("no platform is configured", "לא הוגדרה כתובת הפלטפורמה"));
        return false;
    }
    // The sending call below gets the connection and the invoice's key, not this row, so values
    // still in edit have to be stored first.
    if (hm.IsEditing())
        hm.Post();
    const QString file = m_main.FormServices().InvoiceFilePath(m_dm);
    QString answer;
    // NukAbort is caught ahead of std::exception and passed on, so an abort still stops the
    // caller. Other standard exceptions become a message and a false result, with the invoice
    // unmarked.
    try {
        answer = PostHmJsonWithFile(m_dm.DB, hm.FieldByName(QStringLiteral("Pr")).AsString(),
                                    hm.FieldByName(QStringLiteral("Spk")).AsString(),
                                    hm.FieldByName(QStringLiteral("Hm")).AsString(), file, url)
                     .trimmed();
    } catch (const NukAbort &) {
        throw;
    } catch (const std::exception &e) {
        ui.ShowMessage(failed + QString::fromUtf8(e.what()));
        return false;
    }
    if (automatic)
        ui.ShowMessage(answer);
    // Only an answer that is JSON and says so counts: a page of the wrong
    // server, an error text or a missing member leave the invoice unmarked.
    const QJsonDocument doc = QJsonDocument::fromJson(answer.toUtf8());
    // The status may be a JSON boolean or a text: true, "true" and " True " count as success. The
    // number 1, "ok" or a missing member do not, and neither does an array at the top level.
    const QJsonValue status = doc.isObject() ? doc.object().value(QStringLiteral("status")) : QJsonValue();
    const bool ok = status.isBool() ? status.toBool()
                                    : status.isString() && status.toString().trimmed().compare(QLatin1String("true"),
                                                                                                Qt::CaseInsensitive) == 0;
    if (!ok) {
        // In the automatic case the answer was already shown above, so it is not repeated.
        // Otherwise at most its first 500 characters are shown, as a wrong server may reply with a
        // whole page.
        if (!automatic)
            ui.ShowMessage(failed + (answer.isEmpty() ? LangText("no answer", "אין תשובה") : answer.left(500)));
        return false;
    }
    // An invoice already marked is left alone, so sending it again keeps the user and date of the
    // first mark. The arguments mean accounting, not payment, and setting, not removing, so no
    // reason is asked for.
    if (!hm.FieldByName(QStringLiteral("WasMovedToHH")).AsBoolean())
        SetTransferMark(false, true);
    ui.ShowMessage(QStringLiteral("נרשם בהנהח\"ש"));
    return true;
}

// Stores the PDF of the current invoice and then, if the setup says so, posts it to the platform.
// The two steps are independent: an empty PDF path or a failed printout does not hold back the
// post.
void THmFrame::OnInvoiceFullyApproved()
{
    TNukTable &hm = *m_dm.Tb_Hm2;
    if (!hm.Active() || hm.IsEmpty())
        return;
    // The key is copied here and used for both the path and the print request, so the two name the
    // same invoice.
    const QString pr = hm.FieldByName(QStringLiteral("Pr")).AsString();
    const int spk = int(hm.FieldByName(QStringLiteral("Spk")).AsInteger());
    const QString no = hm.FieldByName(QStringLiteral("Hm")).AsString();
    const QString pdf = m_dm.Approval->InvoicePdfPath(pr, spk, no);
    if (!pdf.isEmpty()) {
        TInvoicePrintRequest request;
        request.Pr = pr;
        request.Spk = spk;
        request.Hm = no;
        request.Mode = TInvoicePrintMode::Pdf;
        // The printout is written to the local counterpart of the store path. The upload then
        // takes that local file to the store path, and is skipped when the printout reports
        // failure, so no unfinished file is sent.
        request.PdfFile = StoreLocalPath(pdf);
        if (m_main.Services().PrintInvoice(m_dm, request))
            UploadToFileStore(request.PdfFile, pdf);
    }
    // A null setting counts as 0, which means no automatic post.
    if (Scalar(m_dm.DB, QStringLiteral("SELECT COALESCE(SendHmToSetControl,0) AS v FROM Setup_Ext1 LIMIT 1")).toInt())
        PostToPlatform(true);
}

// Opens the bill the current invoice belongs to. Without a bills window, a current invoice or a
// bill number it does nothing; a null Bill must stop here, because read as an integer it would no
// longer tell "no bill" from a number.
void THmFrame::SpeedButton9Click()
{
    TNukTable &hm = *m_dm.Tb_Hm2;
    if (!m_main.Bills || !hm.Active() || hm.IsEmpty() || hm.FieldByName(QStringLiteral("Bill")).IsNull())
        return;
    m_main.Bills->ShowBillOf(hm.FieldByName(QStringLiteral("Pr")).AsString(),
                             int(hm.FieldByName(QStringLiteral("Spk")).AsInteger()),
                             int(hm.FieldByName(QStringLiteral("Bill")).AsInteger()));
}

} // namespace Dunra
