#pragma once

#include <QDialog>
#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;

// The window in which the programs show an error a user should be able to
// report: the short message on top and, behind the details toggle, the
// technical details, which can be mailed to the maker's support. It can also
// restart the program with the same login. Its captions stay Hebrew and its
// layout right to left in both interface languages.
class TErrorMsg : public QDialog
{
    Q_OBJECT
public:
    explicit TErrorMsg(QWidget *parent = nullptr);

    QLabel *Image1;
    QPlainTextEdit *Memo1; // the message
    QPushButton *SpeedButton1; // details toggle
    QPlainTextEdit *Memo2; // the details
    QPushButton *SpeedButton2; // mail to support
    QPushButton *SpeedButton3; // restart
    QPushButton *BitBtn2; // OK

    // Shows or hides the details and the send button and fits the height.
    void ApplyDetailsToggle();

    // Sends one mail through the mail service. Throws NukError when no mail
    // service is set up, and whatever the service throws.
    using MailSender = std::function<void(const QString &subject, const QString &body, const QString &recipient,
                                          const QString &attachment)>;
    static void SetMailSender(MailSender sender);
    static bool MailIsSetUp();
    static void SendByOutlook(const QString &subject, const QString &body, const QString &recipient,
                              const QString &attachment = {});

    // Starts the program again and ends this one. The default starts the
    // executable detached in its folder and quits the application.
    using Restarter = std::function<void(const QString &program, const QStringList &arguments, const QString &folder)>;
    static void SetRestarter(Restarter restarter);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void fitTexts();
    void sendClicked();
    void restartClicked();
};

// Shows the error window modally with the message and the details (each a
// multi-line text; '\r' separates lines) and frees it.
void ShowErrorMsg(const QString &message, const QString &details);
// Makes the error window the shower of the application's error handler,
// and that handler the one every error leaving an event handler reaches.
void InstallErrorMsg();
