#pragma once

#include <QString>
#include <exception>

// The system's own exception. Its message is the text a user would see
// before translation (see the error translation of core/data); the data
// layer throws it, only the forms layer shows it.
class NukError : public std::exception
{
public:
    explicit NukError(QString message, QString sqlState = {});
    ~NukError() override = default;

    const QString &message() const { return m_message; }
    // SQLSTATE of a database error, empty for other errors.
    const QString &sqlState() const { return m_sqlState; }
    const char *what() const noexcept override { return m_utf8.constData(); }

    // Appends text to the message (used to add the statement to an error).
    void appendMessage(const QString &text);

private:
    QString m_message;
    QString m_sqlState;
    QByteArray m_utf8;
};

// The silent abort: a validation has shown its message already and the
// operation ends without a further message.
class NukAbort : public NukError
{
public:
    NukAbort() : NukError(QStringLiteral("Operation aborted")) {}
};
