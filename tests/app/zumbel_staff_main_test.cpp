// The program as scripts/run starts it: the stand-in with the demo school on a
// fresh data folder, the entry point in a main window on a fresh profile, the
// sign-in window, and an account of the README's demo table signing in
// through it. Each case runs in a process of its own (the backend client is
// one per process).
#include "app/app_info.h"
#include "app/core/router/router_providers.h"
#include "app/zumbel_staff_main.h"
#include "tests/backend/support/backend_process.h"
#include "tests/support/run_task.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMainWindow>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace zumbel;
using namespace zumbel::test;

namespace {

struct DemoAccount {
    QString role;
    QString email;
    QString password;
};

// The README's demo table: "| role | name | `e-mail` | `password` |".
QList<DemoAccount> readmeAccounts()
{
    QFile readme(QStringLiteral(ZUMBEL_SOURCE_DIR "/README.md"));
    if (!readme.open(QIODevice::ReadOnly))
        return {};
    static const QRegularExpression row(QStringLiteral(R"(^\| (\w+) \| [^|]+ \| `([^`]+)` \| `([^`]+)` \|$)"));
    QList<DemoAccount> accounts;
    for (const QString &line : QString::fromUtf8(readme.readAll()).split(QLatin1Char('\n'))) {
        const auto match = row.match(line.trimmed());
        if (match.hasMatch())
            accounts.append({match.captured(1), match.captured(2), match.captured(3)});
    }
    return accounts;
}

// The stand-in as scripts/run starts it, stopped with the test.
struct DemoBackend {
    QTemporaryDir dir;
    BackendInfo info;
    DemoBackend()
    {
        const QString data = dir.filePath(QStringLiteral("backend"));
        info = BackendProcess::awaitServing(data, BackendProcess::launch(data, {QStringLiteral("--seed-demo")}));
    }
    ~DemoBackend() { BackendProcess::stop(info.pid); }
    QString log() const
    {
        QFile file(info.dataDir + QStringLiteral(".log"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
};

class ProgramStart : public ::testing::TestWithParam<QString> { };

TEST(ProgramStart, TheReadmeListsTheDemoAccountsTheStandInCreates)
{
    DemoBackend backend;
    const auto accounts = readmeAccounts();
    ASSERT_FALSE(accounts.isEmpty()) << "no demo table in README.md";
    // The seeding prints its accounts once it is done; the backend serves before that.
    QStringList printed;
    ASSERT_TRUE(waitUntil([&] {
        printed = backend.log().split(QLatin1Char('\n')).filter(QStringLiteral("Demo account: "));
        return printed.size() >= accounts.size();
    }));
    QStringList listed;
    for (const auto &account : accounts)
        listed << QStringLiteral("Demo account: %1 %2 %3").arg(account.role, account.email, account.password);
    printed.sort();
    listed.sort();
    EXPECT_EQ(printed, listed);
}

TEST_P(ProgramStart, AReadmeAccountSignsInThroughTheSignInWindow)
{
    DemoAccount account;
    for (const auto &candidate : readmeAccounts())
        if (candidate.role == GetParam()) {
            account = candidate;
            break;
        }
    ASSERT_FALSE(account.email.isEmpty()) << "no " << GetParam().toStdString() << " in the README's demo table";

    DemoBackend backend;
    // A fresh profile: no stored session, no local database.
    QTemporaryDir home;
    for (const char *variable : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        qputenv(variable, home.filePath(QString::fromLatin1(variable)).toUtf8());

    QMainWindow window;
    window.setWindowTitle(appTitle());
    window.resize(1280, 720);
    StartedApp started = runTask(
        zumbelStaffMain(&window, {}, ZumbelConfig{backend.info.apiUrl, backend.info.publishableKey}));
    ASSERT_TRUE(started.container);
    auto router = started.container->read(routerProvider);
    ASSERT_TRUE(waitUntil([&] { return router->location() == QStringLiteral("/login"); }, std::chrono::seconds(15)))
        << "at " << router->location().toStdString();
    EXPECT_TRUE(window.isVisible());

    auto *email = window.findChild<QLineEdit *>(QStringLiteral("loginEmail"));
    auto *password = window.findChild<QLineEdit *>(QStringLiteral("loginPassword"));
    auto *signIn = window.findChild<QAbstractButton *>(QStringLiteral("signInButton"));
    ASSERT_TRUE(email && password && signIn);
    QTest::keyClicks(email, account.email);
    QTest::keyClicks(password, account.password);
    QTest::mouseClick(signIn, Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return router->location() == QStringLiteral("/home"); }, std::chrono::seconds(15)))
        << "at " << router->location().toStdString();

    delete window.takeCentralWidget();
    started.container.reset();
}

INSTANTIATE_TEST_SUITE_P(DemoRoles, ProgramStart, ::testing::Values(QStringLiteral("teacher"), QStringLiteral("admin")),
                         [](const auto &row) { return row.param.toStdString(); });

} // namespace
