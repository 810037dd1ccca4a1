/*
 * Keeps the exception's message and its UTF-8 copy in step for what().
 */
#include "NukError.h"

NukError::NukError(QString message, QString sqlState)
    : m_message(std::move(message)), m_sqlState(std::move(sqlState)), m_utf8(m_message.toUtf8())
{
}

void NukError::appendMessage(const QString &text)
{
    m_message += text;
    m_utf8 = m_message.toUtf8();
}
