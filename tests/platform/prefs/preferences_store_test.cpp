/*
 * Checks that preferences reach the disk and come back, and how the store reports trouble with its
 * file. The tests write through one store and open another on the same folder, so the second has
 * to find the values in the file. The failure cases put a wrong file or directory in place first:
 * an unusable path must throw, while damaged content must only cost the old values.
 */
#include "platform/prefs/preferences_store.h"

#include "platform/core/errors.h"
#include "tests/support/log_capture.h"
#include "tests/support/run_task.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using zumbel::platform::core::ZumbelError;
using zumbel::platform::prefs::PreferencesStore;
using zumbel::test::LogCapture;
using zumbel::test::runTask;

namespace {

class Preferences : public ::testing::Test {
protected:
    // Two levels below the temporary directory and not created here; tests that need it on disk
    // make it themselves.
    QString folder() const { return dir.filePath(QStringLiteral("app/data")); }
    std::shared_ptr<PreferencesStore> open() { return runTask(PreferencesStore::open(folder())); }

    QTemporaryDir dir;
};

} // namespace

TEST_F(Preferences, ValuesSurviveReopening)
{
    {
        auto store = open();
        EXPECT_EQ(store->getString(QStringLiteral("zumbel_locale")), std::nullopt);
        runTask(store->setString(QStringLiteral("zumbel_locale"), QStringLiteral("af")));
        runTask(store->setString(QStringLiteral("zumbel_theme_mode"), QStringLiteral("dark")));
        runTask(store->setStringList(QStringLiteral("cleared"), {QStringLiteral("a"), QStringLiteral("b")}));
        runTask(store->remove(QStringLiteral("zumbel_theme_mode")));
        // Read back at once, from memory.
        EXPECT_EQ(store->getString(QStringLiteral("zumbel_locale")), std::optional<QString>(QStringLiteral("af")));
    }
    auto again = open();
    EXPECT_EQ(again->getString(QStringLiteral("zumbel_locale")), std::optional<QString>(QStringLiteral("af")));
    EXPECT_EQ(again->getString(QStringLiteral("zumbel_theme_mode")), std::nullopt);
    EXPECT_FALSE(again->containsKey(QStringLiteral("zumbel_theme_mode")));
    EXPECT_EQ(again->getStringList(QStringLiteral("cleared")),
              std::optional<QStringList>({QStringLiteral("a"), QStringLiteral("b")}));
    // A key of the other kind reads as nothing.
    EXPECT_EQ(again->getString(QStringLiteral("cleared")), std::nullopt);
    EXPECT_EQ(again->getStringList(QStringLiteral("zumbel_locale")), std::nullopt);
}

TEST_F(Preferences, WritesLandInTheOrderAskedAndLeaveNoTemporaryFiles)
{
    {
        auto store = open();
        // All 30 calls are made before the first task is waited for, so the writes can overlap.
        // The last one asked for, "29", must still be the one that stays.
        std::vector<QCoro::Task<void>> writes;
        for (int i = 0; i < 30; ++i)
            writes.push_back(store->setString(QStringLiteral("k"), QString::number(i)));
        for (auto &w : writes)
            runTask(std::move(w));
    }
    EXPECT_EQ(open()->getString(QStringLiteral("k")), std::optional<QString>(QStringLiteral("29")));
    // Hidden files are listed too, so a leftover with a leading dot would also fail this.
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden), QStringList({PreferencesStore::fileName()}));
}

TEST_F(Preferences, AFailedWriteReachesTheCaller)
{
    auto store = open();
    // A file where the folder should be: the folder cannot be made.
    QDir().mkpath(dir.filePath(QStringLiteral("app")));
    // Takes the folder's own path, so this needs open() to have left no folder there; otherwise
    // the assertion below stops the test.
    QFile blocker(folder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_THROW(runTask(store->setString(QStringLiteral("k"), QStringLiteral("v"))), ZumbelError);
    EXPECT_THROW(runTask(store->remove(QStringLiteral("k"))), ZumbelError);
}

// Unlike damaged content, which is dropped, a file that cannot be read must not pass for an empty
// store.
TEST_F(Preferences, AnUnreadableFileFailsTheOpen)
{
    // A directory under the file's name cannot be read as a file.
    ASSERT_TRUE(QDir().mkpath(QDir(folder()).filePath(PreferencesStore::fileName())));
    EXPECT_THROW(open(), ZumbelError);
}

TEST_F(Preferences, ADamagedFileStartsEmptyAndIsReplaced)
{
    QDir().mkpath(folder());
    QFile file(QDir(folder()).filePath(PreferencesStore::fileName()));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The closing brace is missing. "af" is still legible in the text, but the store must not
    // salvage it.
    file.write("{\"zumbel_locale\": \"af\"");
    file.close();
    LogCapture log;
    auto store = open();
    EXPECT_EQ(store->getString(QStringLiteral("zumbel_locale")), std::nullopt);
    EXPECT_EQ(log.linesStartingWith(QStringLiteral("[Preferences]")).size(), 1);
    runTask(store->setString(QStringLiteral("zumbel_locale"), QStringLiteral("en")));
    // Opens a second store, so "en" has to come from the rewritten file and not from the memory of
    // `store`.
    EXPECT_EQ(open()->getString(QStringLiteral("zumbel_locale")), std::optional<QString>(QStringLiteral("en")));
}
