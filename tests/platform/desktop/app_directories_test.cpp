/*
 * Checks that the directories made for tests are built beneath the given root.
 */
#include "platform/desktop/app_directories.h"

#include <QDir>
#include <gtest/gtest.h>

using zumbel::platform::desktop::AppDirectories;

TEST(AppDirectories, TestDirectoriesStayUnderTheirRoot)
{
    const AppDirectories dirs = AppDirectories::under(QStringLiteral("/tmp/zumbel-test-root"));
    EXPECT_EQ(dirs.documents, QStringLiteral("/tmp/zumbel-test-root/documents"));
    EXPECT_EQ(dirs.appData, QStringLiteral("/tmp/zumbel-test-root/app-data"));
    // The two must differ, or documents and application data would mix.
    EXPECT_NE(dirs.documents, dirs.appData);
}
