/*
 * Fills the database with demo data in three steps: accounts, SQL files, pictures. The pictures
 * come last because their keys are read from rows that must already be there. Errors in the
 * accounts file are thrown before any SQL file runs.
 */
#include "backend/server/demo_seeder.h"

#include "backend/server/auth_service.h"
#include "backend/server/demo_pictures.h"
#include "backend/server/migrator.h"
#include "backend/server/pg_connection.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <stdexcept>

namespace zumbel::backend {

QStringList DemoSeeder::seed(PgConnection &admin, const QString &seedDir, const QString &storageDir)
{
    QStringList lines;
    // Without a seed directory nothing is done, pictures included.
    if (seedDir.isEmpty() || !QDir(seedDir).exists())
        return lines;
    QFile accounts(QDir(seedDir).filePath(QStringLiteral("demo_accounts.json")));
    // The accounts file is optional: if it cannot be opened, the SQL files still run.
    if (accounts.open(QIODevice::ReadOnly)) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(accounts.readAll(), &error);
        if (error.error != QJsonParseError::NoError || !doc.isArray())
            throw std::runtime_error("demo_accounts.json is not a JSON array");
        inTransaction(admin, [&] {
            for (const QJsonValue &v : doc.array()) {
                // An entry that is not an object becomes an empty one and fails the email check
                // below.
                const QJsonObject a = v.toObject();
                const QString email = a.value(QStringLiteral("email")).toString().trimmed().toLower();
                const QString password = a.value(QStringLiteral("password")).toString();
                const QString role = a.value(QStringLiteral("role")).toString();
                if (email.isEmpty() || password.isEmpty())
                    throw std::runtime_error("demo_accounts.json: an account without email or password");
                QJsonObject metadata;
                if (a.contains(QStringLiteral("full_name")))
                    metadata.insert(QStringLiteral("full_name"), a.value(QStringLiteral("full_name")));
                bool created = false;
                AuthService::createUser(admin, email, password.toUtf8(), metadata, &created);
                // Added whether or not the account was new, as created is not consulted. The
                // three-argument arg() substitutes in one pass, so a password containing %1 stays
                // intact.
                lines << QStringLiteral("Demo account: %1 %2 %3").arg(role, email, password);
            }
        });
    }
    // Sorted by name, so file names set the order: 01_a.sql runs before 02_b.sql.
    const QStringList files = QDir(seedDir).entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name);
    for (const QString &name : files)
        Migrator::runFile(admin, QDir(seedDir).filePath(name));
    DemoPictures::drawMissing(admin, storageDir);
    return lines;
}

} // namespace zumbel::backend
