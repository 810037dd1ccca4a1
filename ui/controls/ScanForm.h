#pragma once

#include <QDialog>
#include <QImage>

class QLabel;
class QListWidget;
class QPushButton;
class QWidget;

// Obtains one picture of a paper document and saves it as a JPEG: from a
// scanner (SANE), with or without the device's settings dialog, or from
// the photo the user took with the maker's mobile application, fetched
// from the web application's picture folder. The list of sources ends with
// the entry "IP WebCam", which stands for the phone.
class TScanForm : public QDialog
{
    Q_OBJECT
public:
    explicit TScanForm(QWidget *parent = nullptr);

    // Stores the target path and shows the form modally.
    int Execute(const QString &path);
    const QString &TargetPath() const { return m_path; }
    const QImage &Picture() const { return m_picture; }

    void FillSources();
    void BtnReloadSourcesClick();
    void BtnScanWithDialogClick();
    void BtnScanWithoutDialogClick();
    // The phone's picture; a failed fetch shows its reason and the address.
    void Button1Click();
    // Saves the picture to the target path and closes with 1; without a
    // picture nothing is written and the form stays.
    void BitBtn1Click();
    // The address of the current user's phone picture.
    static QString PhonePictureUrl();

    QLabel *ImgHolder;
    QWidget *PnlTop;
    QLabel *Label1;
    QPushButton *BtnScanWithDialog, *BtnScanWithoutDialog, *BtnReloadSources, *Button1;
    QListWidget *LBSources;
    QWidget *Panel2;
    QPushButton *BitBtn2; // Cancel, result 2
    QPushButton *BitBtn1; // OK

protected:
    void showEvent(QShowEvent *event) override;

private:
    void scan(bool withDialog);
    void setPicture(const QImage &image);
    QStringList m_devices; // device names, in the list's order
    QString m_path;
    QImage m_picture;
};

// The form of the process (made on first use). An empty path becomes
// "sc_" + the current date-time as a number + ".jpg" in the user's private
// temporary folder. True when the user confirmed with a picture; the file
// is then written.
bool ScanToFile(QString &path);
TScanForm *ScanForm();
