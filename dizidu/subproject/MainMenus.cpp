// The sub-project window's three menus, the tools pop-up and the list of
// bills printed by the older system.
#include "Main.h"
#include "core/dms/NukHttp.h"

#include "OldSystemPasswordForm.h"
#include "dizidu/tools/NukReportPreview.h"

#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MessageBoxes.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "platform/db/Field.h"
#include "platform/forms/ExceptionGuard.h"
#include "ui/login/SecurityForm.h"
#include "dizidu/contracts/OldSystemLink.h"

#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryFile>

namespace {

// One item of the menus: its name, the name of the menu it is in, and its
// caption in both languages (the English one as the window's English
// interface gives it). A name ending in "/" is a submenu.
struct TMenuDef
{
    // Becomes the Qt object name of the menu or action, and handlers are connected through it. The
    // trailing "/" is cut off first, so the "N13/" row is known as "N13" everywhere else.
    const char *name;
    // Written without the "/". An empty parent puts the menu straight on the menu bar, as for
    // "N1/", "N2/" and "N9/".
    const char *parent;
    // UTF-8 text, shown while HebrewInterface is set. The N33 row holds its English text here and
    // its Hebrew text in the next field, because that item offers the language not in use.
    const char *hebrew;
    const char *english;
};

// Row order matters twice. A submenu's row must stand above the rows that name it as parent,
// because buildMenus goes through the table once and looks up parents already created. Within one
// menu, items appear in table order, so a late row such as "ImportBprazNuk" lands below N45 and
// N46 in N3. Names must be unique, since MenuItem returns the first match.
const TMenuDef kMenus[] = {
    // system
    {"N1/", "", "מערכת", "System"},
    {"N147", "N1", "אישור חשבונות", "Bills Approval"},
    {"N145", "N1", "רכוז סעיפים חדשים", "New items"},
    {"N79", "N1", "מעקב תשלומים", "Comparison To Accountancy"},
    {"N13/", "N1", "טבלאות", "Tables"},
    {"N29", "N13", "קבלנים", "Contractors & Suppliers"},
    {"N26", "N13", "פרויקטים", "Projects"},
    {"N5", "N13", "מדדים", "indexes"},
    {"N10", "N13", "מע\"מ", "VAT"},
    {"N4", "N13", "י\"מ משהב\"ש", "MOSH Units"},
    {"N30", "N13", "פרקי מערכת", "System Chapters"},
    {"N142", "N13", "מאפייני ברירת מחדל לסעיף", "Item default setting"},
    {"N86/", "N1", "דוחות", "Reports"},
    {"N87", "N86", "רכוז מקדמות", "Advanced Payments Summary"},
    {"N131", "N86", "רכוז מחירי ק\"מ לפי מילות מפתח", "Item prices"},
    {"N150", "N86", "רכוז הוצאות לפי משאבי הנהח\"ש", "Expenses by gl codes"},
    {"N157", "N86", "רכוז חיובים", "Debits report"},
    {"N163", "N86", "הוצאות לפי ספקים/קבלנים", "Expenses by suppliers / contractors"},
    {"N106/", "N1", "פונקציות מיוחדות", "Adv functions"},
    {"N107", "N106", "ייבוא פרויקטים מנוק ישן", "Importing projects from Old Nuk"},
    {"OldSystemPasswordItem", "N106", "סיסמת מערכת נוק ישנה", "Old Nuk System Password"},
    {"N111", "N106", "שיחזור פרויקט מבסיס נתונים אחר", "Restore a project from another database"},
    {"N173", "N106", "תיקון מבנה פרויקט", "Repair Project Structure"},
    {"N187", "N106", "תיקון חשבון 0", "Repair Bill 0"},
    {"KeptTotalsCheckItem", "N106", "בדיקת סיכומי סעיפים שמורים", "Check Kept Item Totals"},
    {"KeptReportTotalsCheckItem", "N106", "בדיקת סיכומי ביצוע שמורים", "Check Kept Execution Totals"},
    {"N158/", "N1", "גיבוי ושיחזור", "Backup & Restore"},
    {"N159", "N158", "גיבוי", "Backup"},
    {"N160", "N158", "שיחזור", "Restore"},
    {"N18/", "N1", "תצוגה", "View"},
    {"N19", "N18", "הצג פרויקטים שהסתימו", "Show Finished Projects"},
    {"N27", "N1", "עזרה", "Help"},
    {"N130", "N1", "מעקב שגיאות", "Error tracking"},
    {"N33", "N1", "Change Interface To English", "החלף שפת ממשק לעברית"},
    {"N154", "N1", "יציאה", "Close"},
    // project
    {"N2/", "", "פרויקט", "Project"},
    {"N6/", "N2", "טבלאות", "Tables"},
    {"N25", "N6", "תתי פרויקט", "Contracts"},
    {"N14", "N6", "חללים", "Spaces"},
    {"N119", "N6", "סעיפים", "Items"},
    {"N22/", "N2", "דוחות", "Reports"},
    {"N23", "N22", "הדפסה מרוכזת של טפסי הכנה", "Preparation Forms List Printing"},
    {"N31", "N22", "רכוז חשבונות", "Bills Summary For Project"},
    {"N80", "N22", "רכוז מקדמות", "Advanced Payments Summary"},
    {"N93", "N22", "מצב קישוריות תתי פרויקטים ", "Contracts Link Status"},
    {"N94", "N22", "התיקרויות", "Price Increases"},
    {"N137", "N22", "רכוז תשלומים לפי מועד תשלום", "Payments By Payment Date"},
    {"N151", "N22", "רכוז הוצאות לפי משאבי הנהח\"ש", "Expenses by gl codes"},
    {"N164", "N22", "רכוז תחשיב", "Estimation Summary"},
    {"N165", "N22", "ריכוז חשבונות שינויי דיירים לפי פרקים", "Tenant Changes Bills By Chapters"},
    {"N8", "N2", "מעבר בקרה", "Dizidu Transfer"},
    {"N12", "N2", "רשימת תתי פרויקט בנוק", "Nuk Contracts List"},
    {"N68/", "N2", "גבויים ושחזורים", "Backup & Restore"},
    {"N69/", "N68", "גיבוי פרויקט", "Project Backup"},
    {"N115", "N69", "הכל (כולל רכש)", "All (Including Purchasing)"},
    {"N116", "N69", "טבלאות של מערכת חשבונות", "Bills System Tables"},
    {"N70/", "N68", "שיחזור פרויקט", "Project Restore"},
    {"N117", "N70", "הכל (כולל רכש)", "All (Including Purchasing)"},
    {"N118", "N70", "טבלאות של מערכת חשבונות", "Bills System Tables"},
    {"N91/", "N2", "פונקציות מיוחדות", "Advance Tools"},
    {"N92", "N91", "חישוב חוזר של הוצאות עפ\"י משאבים", "Recalculate Resource Distribution"},
    {"N100", "N91", "מחיקת פרויקט", "Delete Project"},
    {"N128", "N91", "העתקת פרויקט", "Copy Project"},
    // sub-project
    {"N9/", "", "תת פרויקט", "Contract"},
    {"N35/", "N9", "טבלאות", "Tables"},
    {"N36", "N35", "מבנים, פרקים ותתי פרק", "Buildings, Chapters & Sub Chapters"},
    {"N88", "N35", "תחומים", "Disciplines"},
    {"N3/", "N9", "ייבוא כתב כמויות", "Import Quantities List"},
    {"N45", "N3", "קליטת קובץ משהב\"ש", "Import SKN Format File"},
    {"N46", "N3", "קליטת קובץ אקסל בפורמט נוק", "Import Excel File In Nuk Format"},
    {"N15/", "N9", "העתקות- כתב כמויות ", "Quantities List Copies"},
    {"N16", "N15", "העתקות כמויות בין סעיפים בתת פרויקט", "Copy Quantities Between Items"},
    {"N20", "N15", "העתקת כמויות בין חללים בתת פרויקט", "Copy Quantities Between Spaces"},
    {"N24", "N15", "העתקת סעיפים בין תתי פרויקט", "Copy Items, Quantities And Prices To Contract"},
    {"N34", "N15", "העתקת מבנים ופרקים לתת פרויקט", "Copy Buildings And Chapters"},
    {"N81/", "N9", "העתקות- דיווח ביצוע", "Progress Report Copies"},
    {"N113", "N81", "העתקת דיווח מאקסל (מטריצה)", "Copy Progress Report From Excel (Matrix)"},
    {"N39/", "N9", "העתקות- תחשיב", "Estimation Copies"},
    {"N37", "N39", "העתקת מחירי תחשיב לכ\"כ", "Copy Estimation Prices To Quantities List"},
    {"N66", "N39", "העתקת מחירים בכ\"כ לכמות משאב בתחשיב",
     "Copy Quantities List Prices To Resource Quantity In Estimation"},
    {"N124", "N39", "משוך מחירי קבלן משנה", "Get Subcontractor Prices"},
    {"N122", "N39", "עדכון כמויות ומחירי משאב", "Update Resource Quantities And Prices"},
    {"N41/", "N9", "מערכת נוק דוס", "Nuk Dos System"},
    {"N42/", "N41", "הדפסת חשבונות ישנים", "Previous Bills Printing"},
    {"N48/", "N9", "פונקציות מיוחדות", "Advance Tools"},
    {"N125", "N48", "העתקת כמויות ומחירים", "Copy Quantities And Prices"},
    {"N138", "N48", "עדכון מאפיני סעיף", "Update Items Properties"},
    {"N49", "N48", "החלפת קוד סעיף", "Change Item Code"},
    {"N61", "N48", "עדכון כמויות בקרה עפ\"י דיווח", "Set Dizidu Quantities By Completion"},
    {"N62", "N48", "עדכון כמויות חוזה עפ\"י דיווח", "Set Contracts Quantities By Completion"},
    {"N63", "N48", "מחק כמויות דיווח", "Delete Progress Report"},
    {"N65", "N48", "מחיקת סעיפים", "Delete Items"},
    {"N101", "N48", "החלפת משאב בתחשיב", "Change resource in estimation"},
    {"N83", "N48", "חישוב חוזר של הוצאות עפ\"י משאבים", "Recalculate Resource Distribution"},
    {"N148", "N48", "העברה לפרויקט אחר", "Move To Another Project"},
    {"N149", "N48", "שינוי קוד תת פרויקט", "Change Contract Code"},
    {"N56/", "N9", "דוחות", "Reports"},
    {"N54", "N56", "כתב כמויות", "Quantities List"},
    {"N57/", "N56", "טופס הכנה", "Preparation Form"},
    {"N58", "N57", "רגיל", "Regular"},
    {"N59", "N57", "חללי", "Matrix"},
    {"N60", "N56", "חוזה", "Contract"},
    {"N85", "N56", "חלוקת סעיפים למשאבים", "Items resources division"},
    {"N90/", "N56", "רכוז תחשיב באקסל", "Estimation Summary"},
    {"N197", "N90", "כל הסעיפים", "All Items"},
    {"N198", "N90", "סינון נוכחי", "Current Filter"},
    {"N180", "N56", "ניתוח עלויות באקסל", "Cost Analysis In Excel"},
    {"N98", "N56", "פרוט כמויות (עדכון כמויות בקרה)", "Quantities Detail (Control Quantities Update)"},
    {"N133", "N56", "רכוז הבדלים בין מבנים", "Differences Between Buildings"},
    {"N162", "N56", "רכוז חיובים", "Debits report"},
    {"N74/", "N9", "גבויים ושחזורים", "Backup & Restore"},
    {"N75", "N74", "גיבוי תת פרויקט", "Contract Backup"},
    {"N76", "N74", "שיחזור תת פרויקט", "Contract Restore"},
    // the progress workbooks
    {"ImportDivMenu/", "N9", "קליטת דיווח מאקסל", "Import Progress From Excel"},
    {"ImportDivTemplate", "ImportDivMenu", "מבנה קובץ דיווח רגיל", "Regular Progress File Layout"},
    {"ImportDivSpTemplate", "ImportDivMenu", "מבנה קובץ דיווח חללי", "Spaces Progress File Layout"},
    {"ImportDivFile", "ImportDivMenu", "ייבוא קובץ דיווח", "Import Progress File"},
    {"N194", "N9", "ייצוא דיווח במבנה משהב''ט", "Export Progress In Defence Ministry Layout"},
    // the tender workbook and the bill-of-quantities entries
    {"ImportBprazNuk", "N3", "ייבוא תחשיב בפורמט נוק", "Import Dizidu File In Nuk Format"},
    {"ExportKKMenu/", "N9", "ייצוא כתב כמויות", "Export Quantities List"},
    {"ExportSknFile", "ExportKKMenu", "הפקת קובץ משהב\"ש", "Export SKN Format File"},
    {"TenderMenu/", "N9", "הפקת קובץ אקסל למכרז", "Excel File For Tender"},
    {"TenderAllItems", "TenderMenu", "כל הסעיפים", "All Items"},
    {"TenderCurrentView", "TenderMenu", "סינון נוכחי", "Current Filter"},
    // more copies and special functions: the report copies, the estimate to
    // the contractor, control quantities, new items and the wizard
    {"CopyDivItem", "N81", "העתקות דיווח", "Progress Report Copies"},
    {"N178", "N39", "העתקת מחירי/סעיפי תחשיב לקבלן", "Copy Estimation Prices/Items To Contractor"},
    {"UpdateKamMItem", "N48", "עדכון כמויות בקרה", "Dizidu Quantities Update"},
    {"N167", "N48", "רכוז סעיפים חדשים", "New items"},
    {"AddItemWizardItem", "N48", "אשף הוספת סעיף", "Add Item Wizard"},
};

// Whether a name is one of the items this window already carries out.
bool working(const QString &name)
{
    // Items missing from this list start disabled with a "Not available yet" tooltip. Adding a
    // name here only leaves its item enabled; its click must still be connected.
    // OldSystemPasswordItem and N147 are absent because buildMenus enables them itself further
    // down.
    static const QStringList names{QStringLiteral("N19"), QStringLiteral("N27"), QStringLiteral("N33"),
                                   QStringLiteral("N154"), QStringLiteral("N8"), QStringLiteral("N113"),
                                   QStringLiteral("ImportDivTemplate"), QStringLiteral("ImportDivSpTemplate"),
                                   QStringLiteral("ImportDivFile"), QStringLiteral("N194")};
    return names.contains(name);
}

// A code of the older system used as a folder name: no separators, no
// parent references, nothing empty.
bool safeFolderPart(const QString &part)
{
    // An empty part has to be refused because it would shift the path by one level: with no
    // sub-project code, the folder would be the project's own. The ".." test matches anywhere in
    // the text, so a code like "12..3" is refused too.
    return !part.isEmpty() && !part.contains(QLatin1Char('/')) && !part.contains(QLatin1Char('\\'))
           && !part.contains(QStringLiteral(".."));
}

} // namespace

// Works in two stages: the loop creates the menus and items from kMenus, then the rest finds
// single items by name to connect or enable them. MenuItem searches the children of MainMenu1, so
// nothing that calls it may move above the loop.
void TMain::buildMenus()
{
    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    setMenuBar(MainMenu1);
    // Finds a submenu by its name without the "/" while the table is being read; it is needed only
    // during this call.
    QHash<QString, QMenu *> menus;
    // The language is chosen here, once, as it is for the captions below, so the texts stay as
    // they are until the menus are built again.
    const QString later = LangText("Not available yet", "לא זמין עדיין");
    for (const TMenuDef &d : kMenus) {
        QString name = QLatin1String(d.name);
        // A menu reads "&" as the mark of its shortcut letter: a caption's
        // own "&" ("Backup & Restore") is doubled to be shown.
        const QString caption = QString(HebrewInterface ? QString::fromUtf8(d.hebrew) : QString::fromUtf8(d.english))
                                    .replace(QLatin1Char('&'), QStringLiteral("&&"));
        // For the row "N29" this is "N13", which matches the key stored when "N13/" was handled.
        const QString parentName = QLatin1String(d.parent);
        if (name.endsWith(QLatin1Char('/'))) {
            name.chop(1);
            // value() gives a null pointer for a name not yet stored, and it is used at once, so a
            // row placed above its parent's row would crash here.
            QMenu *menu = parentName.isEmpty() ? MainMenu1->addMenu(caption) : menus.value(parentName)->addMenu(caption);
            menu->setObjectName(name);
            // The menu's own action gets the same name, so MenuItem finds a submenu as well as a
            // plain item.
            menu->menuAction()->setObjectName(name);
            // Qt menus hide their actions' tooltips by default; without this the reason for a
            // disabled item would not be seen.
            menu->setToolTipsVisible(true);
            menus.insert(name, menu);
            continue;
        }
        QAction *a = menus.value(parentName)->addAction(caption);
        a->setObjectName(name);
        // The disabled state, the tooltip and the "notAvailable" mark belong together: code that
        // enables an item later has to undo all three, as is done below for OldSystemPasswordItem
        // and N147.
        if (!working(name)) {
            a->setEnabled(false);
            a->setToolTip(later);
            a->setProperty("notAvailable", true);
        }
    }
    // The three top-level menus are kept in members, since the local name table is gone once this
    // method returns.
    N1 = menus.value(QStringLiteral("N1"));
    N2 = menus.value(QStringLiteral("N2"));
    N9 = menus.value(QStringLiteral("N9"));
    // The item starts hidden but stays enabled, and its click is connected below, so making it
    // visible is enough to put it to use.
    MenuItem(QStringLiteral("N8"))->setVisible(false);
    // MenuItem's result is used here without a null check, so the names asked for in this method
    // must stay in kMenus.
    QAction *n19 = MenuItem(QStringLiteral("N19"));
    n19->setCheckable(true);
    // A checkable action flips its tick before it emits triggered, so the new state is already set
    // when N19Click runs.
    connect(n19, &QAction::triggered, this, Guarded([this] { N19Click(); }));
    QAction *n27 = MenuItem(QStringLiteral("N27"));
    n27->setShortcut(Qt::Key_F1);
    n27->setShortcutContext(Qt::WindowShortcut);
    // Adding the action to the window as well ties F1 to the window itself, not just to the menu
    // that holds the item.
    addAction(n27);
    connect(n27, &QAction::triggered, this, Guarded([this] { N27Click(); }));
    connect(MenuItem(QStringLiteral("N33")), &QAction::triggered, this, Guarded([this] { N33Click(); }));
    // The progress workbooks: the two templates from the document server,
    // and the import (also the matrix copy's item).
    connect(MenuItem(QStringLiteral("N113")), &QAction::triggered, this, Guarded([this] { N113Click(); }));
    connect(MenuItem(QStringLiteral("ImportDivFile")), &QAction::triggered, this, Guarded([this] { N113Click(); }));
    // The ministry export acts on the bills tab's current bill: only there.
    connect(MenuItem(QStringLiteral("N194")), &QAction::triggered, this, Guarded([this] { N194Click(); }));
    // aboutToShow comes before each opening of the menu, so changes made to its items in N9Click
    // are in place when it appears.
    connect(N9, &QMenu::aboutToShow, this, [this] { N9Click(); });
    // Each item gets its own handler with its own file name. The captured QLatin1String only
    // points at the text, which is fine because string literals live as long as the program.
    for (const auto &[item, file] : {std::pair{"ImportDivTemplate", "ImportDiv.xlsx"}, std::pair{"ImportDivSpTemplate", "ImportDivSp.xlsx"}}) {
        connect(MenuItem(QLatin1String(item)), &QAction::triggered, this, Guarded([name = QLatin1String(file)] {
                    TNukHttp http;
                    http.DownloadAndOpen(name);
                }));
    }
    // close() sends the window a close event, so leaving by this item takes the same path as
    // closing the window by its frame.
    connect(MenuItem(QStringLiteral("N154")), &QAction::triggered, this, [this] { close(); });
    // The project code is read from the current row of Tb_Pr at the time of the click. The "Done."
    // message is reached only if the export returns without throwing.
    connect(MenuItem(QStringLiteral("N8")), &QAction::triggered, this, Guarded([] { DM->OldSystem->ExportContractsToOldSystem(DM->Tb_Pr->FieldByName(QStringLiteral("Pr")).AsString()); ShowMsg(LangText("Done.", "בוצע.")); }));
    // The older system's password: for the administrator only (the item
    // follows the rights at the first show; the click asks again).
    QAction *oldSystemPassword = MenuItem(QStringLiteral("OldSystemPasswordItem"));
    // The loop disabled this item because working() does not list it; these lines take back all
    // three marks.
    oldSystemPassword->setEnabled(true);
    oldSystemPassword->setToolTip(QString());
    // Setting an invalid QVariant removes the dynamic property altogether, instead of leaving it
    // there as false.
    oldSystemPassword->setProperty("notAvailable", QVariant());
    connect(oldSystemPassword, &QAction::triggered, this, Guarded([this] {
                // The window's own rights context decides when there is one; otherwise the current
                // user's rights do. Anyone else's click ends without a message.
                const bool administrator = m_rightsContext ? m_rightsContext->IsSuperUser() : CurrentUserIsSuperUser();
                if (!administrator)
                    return;
                TOldSystemPasswordForm form(this);
                form.exec();
            }));
    // Created empty; BuildToolsMenu fills it and can be called again whenever the copies have to
    // be renewed.
    ToolsMenu = new QMenu(this);
    ToolsMenu->setObjectName(QStringLiteral("ToolsMenu"));
    // Its items copy the menus' tooltips: why an item is off shows here too.
    ToolsMenu->setToolTipsVisible(true);
    // The bill-approval window, when the program installed it.
    if (QAction *n147 = MenuItem(QStringLiteral("N147")); n147 && ShowBillApproval) {
        // Reached only if ShowBillApproval already holds a function. It is tested once, here, so
        // it has to be set before the menus are built; otherwise this block leaves the item
        // disabled.
        n147->setEnabled(true);
        n147->setToolTip(QString());
        n147->setProperty("notAvailable", QVariant());
        connect(n147, &QAction::triggered, this, Guarded([this] { N147Click(); }));
    }
    // The sub-project menu's tables, reports and backups (MainReports.cpp).
    BuildReportMenus();
    // The system and project menus (MainSystemMenus.cpp).
    BuildSystemMenus();
    // This call and the two before it come last, when the table's items exist and can be found by
    // name.
    BuildAnalysisMenus();
}

// Shared by all windows of the class and empty until the program assigns it; buildMenus takes an
// empty function to mean that there is no bill-approval window.
std::function<void()> TMain::ShowBillApproval;

// Returns null when the menu bar has not been created or no action has this name. The action stays
// owned by its menu, so callers must not delete it.
QAction *TMain::MenuItem(const QString &name) const
{
    if (!MainMenu1)
        return nullptr;
    // The search goes through all levels below the menu bar, so an item deep in a submenu is found
    // without naming its parents.
    const auto actions = MainMenu1->findChildren<QAction *>(name);
    return actions.isEmpty() ? nullptr : actions.first();
}

// Fills the pop-up with numbered copies of the items in N15 and N48. Captions, tooltips and
// enabled states are taken as they are at this moment, so a later change in the menus shows here
// only after another call.
void TMain::BuildToolsMenu()
{
    // Deletes the copies of the previous call along with their connections; otherwise each call
    // would add a second set.
    ToolsMenu->clear();
    // Runs on across both menus and skips separators. With N15 as the table fills it, its four
    // items are 1 to 4 and N48 begins at 5.
    int number = 0;
    bool first = true;
    for (const char *source : {"N15", "N48"}) {
        // The submenu and its action share one name; asking for a QMenu picks the menu, whose
        // actions are needed here.
        const auto *menu = MainMenu1->findChild<QMenu *>(QLatin1String(source));
        if (!menu)
            continue;
        if (!first)
            ToolsMenu->addSeparator();
        // Cleared only once a menu has been found, so a missing N15 does not leave a separator at
        // the top.
        first = false;
        for (QAction *item : menu->actions()) {
            if (item->isSeparator()) {
                ToolsMenu->addSeparator();
                continue;
            }
            // The text already has its "&" doubled by buildMenus, so it must not be doubled again.
            // N16 becomes "1. Copy Quantities Between Items" in the English interface.
            QAction *copy = ToolsMenu->addAction(QString::number(++number) + QStringLiteral(". ") + item->text());
            // The prefix keeps a copy such as "Tools_N16" apart from its source when actions are
            // looked up by name from the window.
            copy->setObjectName(QStringLiteral("Tools_") + item->objectName());
            copy->setEnabled(item->isEnabled());
            copy->setToolTip(item->toolTip());
            // The click is passed on to the original action, so the copy needs no handler of its
            // own. Trigger does nothing on a disabled action, so an original disabled after the
            // copy was made still does not run.
            connect(copy, &QAction::triggered, item, &QAction::trigger);
        }
    }
}

// Fills the N42 submenu with the files of the current sub-project's folder, which lies at bills
// folder / project / sub-project. It reads the current row of Tb_Tpr, so it has to run again when
// that row changes.
void TMain::ListOldBills()
{
    if (!DM)
        return;
    const QString dir = SelectString(DM->DB, QStringLiteral("SELECT NukDosBillsDir AS Result FROM Setup"));
    if (dir.isEmpty())
        return;
    auto *n42 = MainMenu1->findChild<QMenu *>(QStringLiteral("N42"));
    // Emptied before the codes and the folder are checked, so a sub-project with no old bills
    // shows an empty list and not that of the one before.
    n42->clear();
    // The project and sub-project folder names. With no current row both stay empty, and the check
    // below then ends the method.
    QString p, t;
    // The table must be open and hold a row before a field is read; otherwise the code counts as
    // empty.
    const QString tprNuk = DM->Tb_Tpr->Active() && !DM->Tb_Tpr->IsEmpty()
                               ? DM->Tb_Tpr->FieldByName(QStringLiteral("TprNuk")).AsString()
                               : QString();
    if (!tprNuk.isEmpty()) {
        // TprNuk holds both codes: "12/3" gives p = "12" and t = "3". A value without a slash
        // leaves t empty, so nothing is listed, and anything after a second slash is ignored.
        p = tprNuk.section(QLatin1Char('/'), 0, 0);
        t = tprNuk.section(QLatin1Char('/'), 1, 1);
    } else if (DM->Tb_Tpr->Active() && !DM->Tb_Tpr->IsEmpty()) {
        // Without a TprNuk value, the row's own codes serve as folder names.
        p = DM->Tb_Tpr->FieldByName(QStringLiteral("Pr")).AsString();
        t = DM->Tb_Tpr->FieldByName(QStringLiteral("Tpr")).AsString();
    }
    // The codes name folders: a code that would leave the bills folder
    // lists nothing.
    if (!safeFolderPart(p) || !safeFolderPart(t))
        return;
    QString base = dir;
    // Qt paths use "/", so a folder stored as "D:\Bills" becomes "D:/Bills", and codes 12 and 3
    // lead to "D:/Bills/12/3".
    base.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QDir folder(base + QLatin1Char('/') + p + QLatin1Char('/') + t);
    if (!folder.exists())
        return;
    // The folder's path with links resolved. Each file's resolved path is compared with it below,
    // so both sides must be canonical. A broken link resolves to an empty path and is skipped.
    const QString canonical = folder.canonicalPath();
    const QFileInfoList files = folder.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &file : files) {
        // Only files that really lie in the folder (no link out of it).
        if (file.canonicalFilePath().isEmpty() || QFileInfo(file.canonicalFilePath()).path() != canonical)
            continue;
        QAction *item = n42->addAction(file.fileName());
        item->setStatusTip(file.absoluteFilePath());
        // Pictures of the bills come from the bills folder only.
        const QString path = file.absoluteFilePath(), images = QDir(base).absolutePath();
        // The paths are captured by value because the loop's variables are gone by the time of a
        // click. The bill is opened only then, so a file removed since the listing leads to the
        // message below.
        connect(item, &QAction::triggered, this,
                Guarded([this, path, images] {
                    // Read from a private copy, removed when the preview closes.
                    const auto copy = CopyOldBill(path);
                    if (!copy) {
                        ShowMsg(LangText("The text bill \"%1\" cannot be read.", "לא ניתן לקרוא את קובץ החשבון \"%1\".")
                                    .arg(path));
                        return;
                    }
                    // The handler owns the copy, and its file is deleted when the handler returns,
                    // so Open must have finished with it by then. The bill's own file name is
                    // passed separately because the copy's name is partly random.
                    TNukReportPreview::Open(copy->fileName(), images, QFileInfo(path).fileName(), this);
                }));
    }
}

// Returns null if either file cannot be opened. Otherwise the caller owns the copy, and destroying
// the object deletes the file from the disk. The original is opened for reading only.
std::unique_ptr<QTemporaryFile> TMain::CopyOldBill(const QString &path)
{
    // A private copy (owner-only, a fresh name) that the text report reads.
    auto copy = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/NukRep0-XXXXXX.Nuk"));
    QFile source(path);
    // The source is tried first, so an unreadable bill does not leave a temporary file to be
    // created and removed.
    if (!source.open(QIODevice::ReadOnly) || !copy->open())
        return nullptr;
    copy->write(source.readAll());
    // The preview gets only the file name while this object still holds the file open. Without the
    // flush, data still in the buffer would be absent from what it reads.
    copy->flush();
    return copy;
}
