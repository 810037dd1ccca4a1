/*
 * Reads and sets a list of session settings in one statement and writes the old values back at the
 * end of the scope, with m_names and m_old matched by position.
 */
#include "PlanSettings.h"

#include "platform/db/DbConnection.h"

#include <QSqlQuery>
#include <QVariant>

TPlanSettings::TPlanSettings(DbConnection &c, const QList<QPair<QString, QString>> &settings) : m_c(c)
{
    // Names and values are this program's own constants, never outside input.
    QStringList columns;
    for (const auto &[name, value] : settings) {
        // Each setting yields two columns, the old value and then the new, hence the index 2 * i
        // below. The old one must be read first.
        columns << QStringLiteral("current_setting('%1'),set_config('%1','%2',false)").arg(name, value);
        m_names << name;
    }
    if (columns.isEmpty())
        return;
    QSqlQuery q = m_c.exec(QStringLiteral("SELECT ") + columns.join(QLatin1Char(',')));
    if (q.next())
        for (int i = 0; i < m_names.size(); ++i)
            m_old << q.value(2 * i).toString();
}

TPlanSettings::~TPlanSettings()
{
    // Nothing is written back unless an old value was read for each name.
    if (m_old.size() != m_names.size() || m_old.isEmpty())
        return;
    QStringList columns;
    QVariantList values;
    for (int i = 0; i < m_names.size(); ++i) {
        columns << QStringLiteral("set_config('%1',?,false)").arg(m_names[i]);
        values << m_old[i];
    }
    try {
        m_c.execPrepared(QStringLiteral("SELECT ") + columns.join(QLatin1Char(',')), values);
    } catch (...) {
        // A failed transaction refuses it; its rollback undoes the change.
    }
}
