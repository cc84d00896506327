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
    // Pictures the seed rows name but storageDir lacks are drawn afresh.
    static QStringList seed(PgConnection &admin, const QString &seedDir, const QString &storageDir);
};

} // namespace zumbel::backend
