// The demo school of --seed-demo: accounts from seed/demo_accounts.json, then
// every seed/*.sql file. Safe to run on every start.
#pragma once

#include <QString>
#include <QStringList>

namespace zumbel::backend {

class PgConnection;

class DemoSeeder {
public:
    // Returns one "Demo account: <role> <email> <password>" line per account.
    static QStringList seed(PgConnection &admin, const QString &seedDir);
};

} // namespace zumbel::backend
