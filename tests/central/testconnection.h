#pragma once

#include "central/centralconnection.h"
#include "central/centralsettings.h"

#include <QDebug>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

// A connection of the test thread to the central database, closed and unregistered when it goes
// out of scope, for a test to look at what reached the database or to set it up.
class TestConnection
{
public:
    explicit TestConnection(const CentralSettings &settings)
        : m_name(QStringLiteral("test-%1").arg(++s_count))
    {
        m_db = openCentralDatabase(settings, m_name);
    }
    ~TestConnection()
    {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
    }
    TestConnection(const TestConnection &) = delete;
    TestConnection &operator=(const TestConnection &) = delete;

    QSqlDatabase &db() { return m_db; }
    bool exec(const QString &sql)
    {
        QSqlQuery query(m_db);
        if (!query.exec(sql)) {
            qWarning() << sql << query.lastError().text();
            return false;
        }
        return true;
    }
    QVariant value(const QString &sql)
    {
        QSqlQuery query(m_db);
        if (!query.exec(sql) || !query.next()) {
            qWarning() << sql << query.lastError().text();
            return QVariant();
        }
        return query.value(0);
    }

private:
    static inline int s_count = 0;
    QString m_name;
    QSqlDatabase m_db;
};
