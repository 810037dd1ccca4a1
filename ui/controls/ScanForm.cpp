/*
 * Gets one picture into memory, from a scanner or by download, and writes it as a JPEG when the
 * user confirms. ScanToFile settles the target path and runs the one shared form through Execute,
 * which forgets the previous picture first. Both sources end in setPicture, which fills m_picture,
 * and BitBtn1Click saves from there and closes with 1. Button handlers report trouble by throwing,
 * and a wrapper set up in the constructor turns that into a message while the form stays open.
 */
#include "ScanForm.h"

#include "core/dms/DmsLib.h"
#include "core/dms/NukHttp.h"
#include "core/lib/MessageBoxes.h"
#include "core/lib/MultiLanguage.h"
#include "platform/base/NukError.h"
#include "platform/base/Settings.h"
#include "platform/scan/SaneScanner.h"
#include "ui/login/SecurityForm.h"

#include <QComboBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// A QPointer turns null when the form is destroyed, so ScanForm() then makes a new one instead of
// returning a dangling pointer.
QPointer<TScanForm> theForm;

const QString webCamEntry = QStringLiteral("IP WebCam");

// The device's own settings before a scan: its resolution and mode.
bool askOptions(QWidget *parent, const QString &device, QVariantMap &chosen)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(LangText("Scanner settings", "הגדרות סורק"));
    auto *form = new QFormLayout(&dialog);
    QList<QPair<QString, QComboBox *>> boxes;
    for (const TSaneOption &o : SaneScanOptions(device)) {
        auto *box = new QComboBox(&dialog);
        for (const QVariant &v : o.Allowed)
            box->addItem(v.toString(), v);
        // An option without a list of allowed values offers just its current value, so it is shown
        // but cannot be changed.
        if (o.Allowed.isEmpty())
            box->addItem(o.Value.toString(), o.Value);
        // findData gives -1 when the current value is not among the allowed ones; max turns that
        // into 0, the first entry.
        box->setCurrentIndex(std::max(0, box->findData(o.Value)));
        form->addRow(o.Title, box);
        boxes << qMakePair(o.Name, box);
    }
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    form->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Filled only after OK, so a cancelled dialog leaves the caller's map untouched. The values
    // come from the item data, which keeps the option's own type, not from the displayed text. The
    // boxes belong to the dialog and must be read before it goes out of scope.
    for (const auto &[name, box] : boxes)
        chosen.insert(name, box->currentData());
    return true;
}

} // namespace

TScanForm::TScanForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ScanForm"));
    setWindowTitle(QStringLiteral("סורק"));
    resize(640, 560);
    auto *main = new QVBoxLayout(this);
    PnlTop = new QWidget(this);
    auto *top = new QHBoxLayout(PnlTop);
    Label1 = new QLabel(PnlTop);
    BtnScanWithDialog = new QPushButton(QStringLiteral("הגדר וסרוק"), PnlTop);
    BtnScanWithoutDialog = new QPushButton(QStringLiteral("סרוק"), PnlTop);
    BtnReloadSources = new QPushButton(QStringLiteral("Reload Sources"), PnlTop);
    Button1 = new QPushButton(QStringLiteral("משוך מהטלפון"), PnlTop);
    top->addWidget(Label1);
    top->addWidget(BtnScanWithDialog);
    top->addWidget(BtnScanWithoutDialog);
    top->addWidget(BtnReloadSources);
    top->addWidget(Button1);
    top->addStretch();
    main->addWidget(PnlTop);
    auto *middle = new QHBoxLayout;
    LBSources = new QListWidget(this);
    LBSources->setMaximumWidth(180);
    ImgHolder = new QLabel(this);
    ImgHolder->setMinimumSize(200, 200);
    // The label stretches the picture to its own size for display only; the saved file comes from
    // m_picture at full resolution.
    ImgHolder->setScaledContents(true);
    ImgHolder->setFrameShape(QFrame::StyledPanel);
    // The list stands on the right, the picture fills the rest.
    middle->addWidget(LBSources);
    middle->addWidget(ImgHolder, 1);
    main->addLayout(middle, 1);
    Panel2 = new QWidget(this);
    auto *buttons = new QHBoxLayout(Panel2);
    BitBtn1 = new QPushButton(QStringLiteral("אישור"), Panel2);
    BitBtn2 = new QPushButton(QStringLiteral("ביטול"), Panel2);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(Panel2);
    bottom->addStretch();
    main->addLayout(bottom);
    setLayoutDirection(Qt::RightToLeft);

    // Exceptions must not travel through Qt's signal delivery, so each throwing handler runs
    // inside this wrapper. NukAbort ends the action silently, other exceptions show their text.
    // The connections capture it by value because it is a local of the constructor.
    const auto guarded = [](const std::function<void()> &fn) {
        try {
            fn();
        } catch (const NukAbort &) {
        } catch (const std::exception &e) {
            ShowMsg(QString::fromUtf8(e.what()));
        }
    };
    connect(BtnReloadSources, &QPushButton::clicked, this, [this, guarded] { guarded([this] { BtnReloadSourcesClick(); }); });
    connect(BtnScanWithDialog, &QPushButton::clicked, this, [this, guarded] { guarded([this] { BtnScanWithDialogClick(); }); });
    connect(BtnScanWithoutDialog, &QPushButton::clicked, this,
            [this, guarded] { guarded([this] { BtnScanWithoutDialogClick(); }); });
    connect(Button1, &QPushButton::clicked, this, [this, guarded] { guarded([this] { Button1Click(); }); });
    connect(BitBtn1, &QPushButton::clicked, this, [this, guarded] { guarded([this] { BitBtn1Click(); }); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { done(2); });
    // The form is kept between uses, so a scanner plugged in later appears only after the reload
    // button is pressed.
    FillSources();
}

// Keeps m_devices and the list in step: row n of the list is m_devices[n], and the phone entry
// comes after them with no device name. With no scanner found, row 0 is the phone entry.
void TScanForm::FillSources()
{
    LBSources->clear();
    m_devices.clear();
    for (const TSaneDevice &d : SaneDevices()) {
        m_devices << d.Name;
        LBSources->addItem(d.Product.isEmpty() ? d.Name : d.Product);
    }
    LBSources->addItem(webCamEntry);
    LBSources->setCurrentRow(0);
}

void TScanForm::BtnReloadSourcesClick() { FillSources(); }

void TScanForm::BtnScanWithDialogClick() { scan(true); }

void TScanForm::BtnScanWithoutDialogClick() { scan(false); }

void TScanForm::scan(bool withDialog)
{
    // "IP WebCam" is no scanner: the phone's picture comes through its own button.
    const int row = LBSources->currentRow();
    // With two scanners, rows 0 and 1 pass and row 2, the phone entry, returns here; -1 means no
    // row is selected.
    if (row < 0 || row >= m_devices.size())
        return;
    QVariantMap options;
    if (withDialog && !askOptions(this, m_devices[row], options))
        return;
    // Without the dialog the options are empty. A null image leaves the earlier picture in place.
    const QImage image = SaneScan(m_devices[row], options);
    if (!image.isNull())
        setPicture(image);
}

void TScanForm::setPicture(const QImage &image)
{
    m_picture = image;
    ImgHolder->setPixmap(QPixmap::fromImage(image));
}

QString TScanForm::PhonePictureUrl()
{
    QString base = NukSettings::value(QStringLiteral("DMS"), QStringLiteral("PhonePictureFolder")).toString();
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    const QString code = SecurityForm ? SecurityForm->CurrentUserWebCode() : QString();
    // The user's code is one percent-encoded path segment, so a slash inside it cannot add a
    // folder: folder "pics" and code "a/7" give "pics/a%2F7/1.jpg".
    return base + QString::fromLatin1(QUrl::toPercentEncoding(code)) + QStringLiteral("/1.jpg");
}

void TScanForm::Button1Click()
{
    const QString url = PhonePictureUrl();
    QImage image;
    QString reason;
    try {
        const QString file = DownloadPicture(url);
        image = QImage(file);
        // An answer that is no picture (a client offline writes nothing)
        // is a failed fetch too.
        if (image.isNull())
            reason = LangText("The answer is not a picture", "התשובה אינה תמונה");
    } catch (const std::exception &e) {
        reason = QString::fromUtf8(e.what());
    }
    // Both kinds of failure meet here for a single message. NukAbort is thrown outside the try
    // block, so the catch above does not take it, and the button's wrapper adds no second message.
    // The earlier picture stays as it was.
    if (!reason.isEmpty()) {
        ShowMsg(QStringLiteral("צלם תחילה את המסמך באפליקציה") + QStringLiteral("\r\r") + reason + QStringLiteral("\r")
                + url);
        throw NukAbort();
    }
    setPicture(image);
}

void TScanForm::BitBtn1Click()
{
    AbortWithMsg(m_picture.isNull(), LangText("There is no picture to save", "אין תמונה לשמירה"));
    // The format is named outright, so the path's extension does not decide it. A failed write
    // throws before done(1), so the form stays open with the picture still held.
    if (!m_picture.save(m_path, "JPG"))
        throw NukError(LangText("Cannot write the file ", "לא ניתן לכתוב את הקובץ ") + m_path);
    done(1);
}

int TScanForm::Execute(const QString &path)
{
    m_path = path;
    // The form is reused, and without this reset OK could save the previous document's picture
    // under the new path.
    m_picture = QImage();
    ImgHolder->clear();
    return exec();
}

void TScanForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Read at each show, because the form can outlive a change of the current user.
    Label1->setText(QStringLiteral("NID: ") + (SecurityForm ? SecurityForm->CurrentUserWebCode() : QString()));
}

TScanForm *ScanForm()
{
    if (!theForm)
        theForm = new TScanForm;
    return theForm;
}

// The path is both input and output: a generated name stays in it even when the user cancels, so
// the return value, not the path, tells whether a picture was saved.
bool ScanToFile(QString &path)
{
    if (path.isEmpty()) {
        // Scans are people's papers: the user's private folder, not the
        // shared temporary one.
        InitDmsTempDir();
        // The name is joined on without a separator, so the folder text has to end with one.
        // Milliseconds in the name keep scans taken at different moments apart.
        path = GetDmsTempDir() + QStringLiteral("sc_")
               + QString::number(QDateTime::currentDateTime().toMSecsSinceEpoch()) + QStringLiteral(".jpg");
    }
    return ScanForm()->Execute(path) == 1;
}
