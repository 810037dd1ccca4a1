#pragma once

#include "platform/report/QuickRep.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>

class TDatabase;
class TQRLabel;
class TQRPrintable;
class TQuery;
class Tnukrep;

// One supplier order of a printed run: its key, the pages it took, and what
// goes into its own mail (subject, recipients, the order's files that are
// not internal).
struct TOrderRepPart
{
    QString Pr;
    int Spk = 0;
    int Num = 0;
    int FirstPage = 0;
    int LastPage = 0;
    QString Title;
    // The attached PDF's name: the order's number ("הזמנה P1-7").
    QString FileName;
    QString Subject;
    QStringList Recipients;
    QString Fax;
    QStringList Attachments;
};

// The printed supplier order, shared by the orders and the delivery-notes
// programs: per supplier order (a new page each) the logo, the title with
// " - מקור" or " - העתק", the supplier and site details, the lines, the
// total with the setup remark and terms, the order's remarks and the
// signature block. The last line of an order never leaves the footer alone
// on the next page.
//
// The caller gives a condition over the query's aliases (a = Zudevu,
// b = SpkZudevu, c = Spk, d = Pr) with :Name parameters whose values it
// sets on Query; the report adds the order key's ORDER BY. Nothing is ever
// written into the SQL text by value.
//
// An order is marked printed (WasPrinted) only on real output: a printer
// job that was accepted (the orders on its pages) or the order's own mail
// that was accepted. A preview, a PDF or a refused mail leave it " - מקור".
// The caller frees the report.
class TOrderRep : public TQuickRep
{
    Q_OBJECT
public:
    explicit TOrderRep(TDatabase *database, QObject *owner = nullptr);
    ~TOrderRep() override;

    TQuery *Query = nullptr; // owned (child)
    // The caller's condition without "WHERE"; empty: every order line.
    void SetCondition(const QString &condition);

    // --- who prints, set by the caller
    // The user's orders kind (1 site requester, 2 approver, 3 buyer).
    int OrdersKind = 0;
    QString UserName;
    // The user's right of that name; none: no right.
    std::function<bool(const QString &)> HasRight;
    // The English version: captions, left to right, RemOrderEng.
    bool PrintEnglish = false;
    // The folder of a site order's files; none (or an empty answer): no
    // attachment.
    std::function<QString(int ord)> OrderFilesFolder;
    // The description of a line's charged contract; none: not shown.
    std::function<QString(const QString &pr, const QString &tpr)> ChargedContractTeur;

    // --- the printout's texts
    QString Text(const QString &english, const QString &hebrew) const;
    QString Text(const char *english, const char *hebrew) const;
    static QString AppendWithComma(const QString &text, const QString &value);
    static QString PrefixIfNotEmpty(const QString &caption, const QString &text);
    // The current line's printed remark.
    QString RemLine() const;
    // The title of the current line's supplier order.
    QString OrderTitle() const;
    // True when the query's next line belongs to another supplier order or
    // there is none; the cursor is back where it was.
    bool IsLastLineOfOrder();
    double TallestDetailText() const;
    // The order's mail recipients: the orderer and the project's list
    // (none at customer 1110), then the supplier unless a portal supplier.
    QString OrderMailRecipients(int ord, const QString &pr, int spk) const;

    // The orders of the last generation, in print order.
    const QList<TOrderRepPart> &Parts() const { return m_parts; }
    // Marks printed, in one bound statement, the orders with a page in
    // from..to (0, 0: every order).
    void MarkPrinted(int fromPage, int toPage);
    // Shows the printout in the preview, its print and mail hooked to the
    // mark; modal.
    void PreviewOrders();

    // --- bands
    TQRBand *PageHeaderBand1 = nullptr, *ChildBand1 = nullptr, *ChildBand2 = nullptr, *ChildBand3 = nullptr,
            *QRGroup1 = nullptr, *DetailBand1 = nullptr, *QRBand1 = nullptr, *ChildBand4 = nullptr,
            *ChildBand5 = nullptr, *PageFooterBand1 = nullptr;
    TQRLabel *Kot = nullptr;

private:
    void build();
    void beforePrint(bool &print);
    void pageHeaderBeforePrint(TQRBand &band, bool &print);
    void childBand2BeforePrint();
    void detailBeforePrint(TQRBand &band);
    void footerAfterPrint();
    void orderDone();
    void hookPreview();
    void addOrderFiles(int ord);
    QString setupText(const char *sql) const;
    bool lastColumnsHidden() const;

    void applyDirection();
    // A value read once per printing (setup, a supplier's or a project's
    // data, a user's name, an order's printed mark).
    QString cached(const QString &key, const std::function<QString()> &read) const;
    QString spkValue(const char *what, int spk, QString (*read)(TDatabase *, int)) const;
    QString fullName(const QString &user) const;
    mutable QHash<QString, QString> m_cache;
    QHash<QString, QImage> m_images;
    bool m_userConf = false;

    TDatabase *m_db;
    bool m_shrunk = false;
    // Each item's start-edge position, and the column captions in both
    // languages.
    QList<QPair<TQRPrintable *, double>> m_logical;
    QList<QPair<TQRLabel *, QPair<QString, QString>>> m_captions;
    QString m_condition;
    bool m_showMash = false, m_showHiyuvTpr = false, m_showSp = false;
    int m_customer = -1;
    QList<TOrderRepPart> m_parts;
    TOrderRepPart m_current;
    QStringList m_files;
    QList<TQRPrintable *> m_detailTexts;
    QList<TQRPrintable *> m_priceItems;
};
