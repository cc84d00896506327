#include "app/core/desktop/single_instance.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <iostream>
#include <string>

using namespace zumbel;

TEST(SingleInstance, ASecondCopyInTheSameFolderIsRefusedUntilTheFirstEnds)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("app-data"));
    auto first = SingleInstance::acquire(folder);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(SingleInstance::acquire(folder), nullptr);
    QTemporaryDir other;
    EXPECT_NE(SingleInstance::acquire(other.path()), nullptr); // another user's folder
    first.reset();
    EXPECT_NE(SingleInstance::acquire(folder), nullptr);
}

// Two programs on one folder: the second is refused while the first runs, and
// a copy that was killed leaves nothing that blocks the next start.
TEST(SingleInstance, AnotherRunningProcessHoldsTheFolder)
{
    QTemporaryDir dir;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZUMBEL_INSTANCE_CHILD_DIR"), dir.path());
    child.setProcessEnvironment(env);
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments({QStringLiteral("--gtest_filter=SingleInstance.ChildHoldsTheLock")});
    child.start();
    ASSERT_TRUE(child.waitForStarted());
    QByteArray out;
    while (!out.contains("holding") && child.state() == QProcess::Running) {
        child.waitForReadyRead(200);
        out += child.readAllStandardOutput();
    }
    ASSERT_TRUE(out.contains("holding")) << out.toStdString();
    EXPECT_EQ(SingleInstance::acquire(dir.path()), nullptr);
    ::kill(pid_t(child.processId()), SIGKILL);
    ASSERT_TRUE(child.waitForFinished());
    EXPECT_NE(SingleInstance::acquire(dir.path()), nullptr);
}

// The child half of the test above; does nothing when run on its own.
TEST(SingleInstance, ChildHoldsTheLock)
{
    const QString dir = qEnvironmentVariable("ZUMBEL_INSTANCE_CHILD_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "runs as the child of AnotherRunningProcessHoldsTheFolder";
    auto held = SingleInstance::acquire(dir);
    std::printf(held ? "holding\n" : "refused\n");
    std::fflush(stdout);
    // Held until the parent kills this process.
    std::string line;
    std::getline(std::cin, line);
}
