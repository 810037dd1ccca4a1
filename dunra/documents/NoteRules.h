#pragma once

#include <QDate>
#include <QString>
#include <functional>
#include <initializer_list>

#include "business/ItemPrices.h"

class TDataSet;
class TField;

namespace Dunra {

class TCatalogueServer;
class TDM;

// What the delivery-note rules drive on the note form while it shows; the
// form installs itself (TNoteRules::View) and removes itself when it hides.
class TNoteFormView
{
public:
    virtual ~TNoteFormView() = default;
    // An insert was cancelled or the note deleted: the form closes (without
    // its own closing rules).
    virtual void CloseForNoteGone() {}
    // The signed-file box follows the note.
    virtual void ShowFileIndicator() {}
    // The project, supplier and number boxes are locked while the note has
    // lines; printing is offered only then.
    virtual void SetHeaderLocked(bool /*hasLines*/) {}
    // Which of the item columns the user may type into.
    virtual void SetItemColumnsReadOnly(bool /*itemReadOnly*/, bool /*teurReadOnly*/) {}
    // The number box takes the focus (after a refused duplicate).
    virtual void FocusNumber() {}
    // After a line insert the grid moves to its second column.
    virtual void LineInserted() {}
    // The note's project decides whether the spaces column shows.
    virtual void ShowSpaces(bool /*show*/) {}
};

// The rules of a delivery note being edited (Tb_Tm2) and of its lines
// (Tb_TmDet2), and the routines the invoice lines share with the note lines.
// The data module owns it; Attach hooks the two datasets. Refusals show
// their message and abort silently (NukAbort); notices never stop the
// operation. Values are read null-tolerant (null reads as 0, '' or false).
class TNoteRules
{
public:
    explicit TNoteRules(TDM &dm);

    void Attach();

    // The note form while it shows (not owned); nullptr otherwise.
    TNoteFormView *View = nullptr;
    // The maker's central server for catalogue items (not owned); none: the
    // query the program installed for the process.
    TCatalogueServer *CatalogueServer = nullptr;
    // The query the item lookups ask: the catalogue server's when set, else
    // empty (the installed one).
    TRemoteSqlQuery RemoteQuery() const;
    // Today by the data module's clock.
    QDate Today() const;

    // --- routines of the data module
    void CheckNoteNotFromPortal(TDataSet &note) const;
    void CheckNoteNotBilled() const;
    void CheckNoteLineNotBilled() const;
    void CheckNoteLineDeletable() const;
    // The order line's quantity less what every other note line received
    // for it (nulls as 0).
    double OrderRemainingQuantity(TDataSet &line) const;
    bool IsItemInSupplierContract(TDataSet &line) const;
    bool IsItemInFrameworkContract(TDataSet &line) const;
    bool ItemMayGoWithoutOrder(int spk, const QString &itemNuk) const;
    // 1 + the item's stored fraction (1 when none).
    double ItemQuantityTolerance(const QString &itemNuk) const;
    void OpenProjectSpaces(const QString &project);
    void LoadProjectSpaceSettings(const QString &project);
    bool ShowSpaces = false, ForceSpaces = false;
    // Whether the item code and the description/unit may be typed, for the
    // current line of the note (invoice false) or of the invoice.
    struct TItemLocks
    {
        bool item = false, teur = false;
    };
    TItemLocks LineItemLocks(TDataSet &line, bool invoice) const;
    void SetLineItemColumnsReadOnly(bool invoice);
    // The portal's approval status of a note entered in the portal (null as
    // 0); -1 for any other note or none.
    int NotePortalStatus(const QString &pr, int spk, const QString &tm) const;
    int NotePortalStatusOf(TDataSet &note) const;
    static QString NoteStatusText(int status, bool enteredInPortal, bool hasFiles, bool noteIsNull);
    QString NoteStatusTextOf(TDataSet &note) const;
    bool IsNoteReceivedInPortal(const QString &pr, int spk, const QString &tm) const;
    bool IsNoteReceivedInPortalOf(TDataSet &note) const;
    bool NoteHasAllQuantities(const QString &pr, int spk, const QString &tm) const;
    QString FirstInvoiceOfNote(TDataSet &note) const;
    // The setting TmFromPortal (extension table first).
    bool TmFromPortal() const;

    // --- events of Tb_Tm2
    void Tb_Tm2BeforeOpen(TDataSet &ds);
    void Tb_Tm2NewRecord(TDataSet &ds);
    void Tb_Tm2TmChange(TField &field);
    void Tb_Tm2SpkValidate(TField &field);
    void Tb_Tm2BeforePost(TDataSet &ds);
    void Tb_Tm2BeforeEdit(TDataSet &ds);
    void Tb_Tm2AfterEdit(TDataSet &ds);
    void Tb_Tm2BeforeDelete(TDataSet &ds);
    // The note's lines go in the same transaction as its header.
    void Tb_Tm2ApplyDelete();
    // The lines of the open note (the form's closing and the file attach
    // detach the header's rules with this guard).
    struct TRulesOff
    {
        explicit TRulesOff(TNoteRules &r, bool beforeEdit, bool beforePost, bool beforeDelete);
        ~TRulesOff();
        TNoteRules &rules;
        bool edit, post, del;
    };
    bool BeforeEditOff = false, BeforePostOff = false, BeforeDeleteOff = false;

    // --- events of Tb_TmDet2
    void Tb_TmDet2AfterOpen(TDataSet &ds);
    void Tb_TmDet2BeforeInsert(TDataSet &ds);
    void Tb_TmDet2NewRecord(TDataSet &ds);
    void Tb_TmDet2ItemChange(TField &field);
    void Tb_TmDet2MashChange(TField &field);
    void Tb_TmDet2TprLeHiyuvChange(TField &field);
    void Tb_TmDet2SpChange(TField &field);
    void Tb_TmDet2BeforeEdit(TDataSet &ds);
    void Tb_TmDet2BeforeDelete(TDataSet &ds);
    void Tb_TmDet2BeforePost(TDataSet &ds);
    void UpdateNoteHeaderLock();

    // Moves the current note (Tb_Tm2) with its lines to another project,
    // supplier or number in one transaction: the header copied under the
    // new key (its columns matched by name), the lines re-keyed, the old
    // header deleted. A billed or portal note is refused; an existing target
    // key fails the copy and nothing changes. Then the list and the note
    // stand on the new key. False when the key is unchanged.
    bool MoveNote(const QString &toPr, int toSpk, const QString &toTm);

    // Why a note may not be written by the bulk entry or the import ('' when
    // it may): the project must be active, not locked for settlement and
    // one the user may see; the date not in the future; the supplier not
    // frozen; an existing note not billed, approved or from the portal.
    QString NoteWriteRefusal(const QString &pr, int spk, const QString &tm, const QDate &tar) const;
    // A note to be written by the import.
    struct TNoteWrite
    {
        QString Pr, Tm;
        QDate Tar;
    };
    // NoteWriteRefusal of each note, in order, for notes of one supplier:
    // each project's rules asked once, the existing notes' invoice links
    // and states in one statement each for all of them.
    QStringList NoteWriteRefusals(int spk, const QList<TNoteWrite> &notes) const;

    // Opens Tb_Tm2 on the note of that key (the list is moved to it first
    // when it has it).
    void OpenNote(const QString &pr, int spk, const QString &tm);
    // Opens Tb_Tm2 on the delivery note an invoice line (of that project and
    // supplier) bills, and Tb_TmDet2 on its lines. A line of no note, or a
    // note that is gone, is told; false then.
    bool OpenInvoiceLineNote(const QString &pr, int spk, TDataSet &line);
    // "הצג ת.מ" of the invoice form and list: the line's note opened and
    // shown with showForm; nothing for a user without access to notes or
    // while the note form shows already.
    void ShowInvoiceLineNote(const QString &pr, int spk, TDataSet &line, const std::function<bool()> &showForm);

private:
    void refuse(const QString &text) const;
    bool right(const char *name) const;
    void postNoteIfEditing() const;
    void showKeyNames(TDataSet &ds) const;
    // Refuses a post while one of the fields is empty, naming it.
    void requireFields(TDataSet &ds, std::initializer_list<const char *> names) const;

    TDM &m_dm;
    // The key of the note being deleted.
    QString m_delPr, m_delTm;
    int m_delSpk = 0;
};

} // namespace Dunra
