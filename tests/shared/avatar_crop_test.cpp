/*
 * Runs the avatar crop from a picture file to the written square, and checks that unreadable input
 * opens no dialog. The crop is a coroutine: it is started on a window host, the dialog is then
 * found among the host's children, and accepting it lets the task finish with the path of a new
 * file.
 */
#include "platform/ui/window_host.h"
#include "shared/avatar_crop_dialog.h"
#include "shared/avatar_crop_view.h"
#include "tests/support/run_task.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zumbel;
using zumbel::test::runTask;
using zumbel::test::waitUntil;

TEST(AvatarCropDialog, LoadsTheScaledPictureThenWritesTheFramedSquare)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("camera.png"));
    // Fitting 3000 x 1200 into 2000 x 2000 scales by 2/3, which gives the 2000 x 800 expected
    // below.
    QImage photo(3000, 1200, QImage::Format_RGB32);
    photo.fill(Qt::darkGreen);
    ASSERT_TRUE(photo.save(path));

    platform::ui::WindowHost host;
    host.resize(1000, 800);
    auto cropping = AvatarCropDialog::crop(&host, path);
    AvatarCropDialog *dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = host.findChild<AvatarCropDialog *>()) != nullptr; }));
    EXPECT_EQ(dialog->view()->image().size(), QSize(2000, 800)) << "scaled to fit 2000 x 2000";

    dialog->accept();
    const std::optional<QString> cropped = runTask(std::move(cropping));
    ASSERT_TRUE(cropped.has_value());
    const QImage written(*cropped);
    EXPECT_FALSE(written.isNull());
    EXPECT_EQ(written.width(), written.height());
    EXPECT_LE(written.width(), AvatarCropDialog::outputSide);
    // The written file outlives the dialog and the task, so whoever receives the path has to
    // delete it.
    QFile::remove(*cropped);
}

TEST(AvatarCropDialog, AnUnreadableFileAnswersNothingAndOpensNothing)
{
    QTemporaryDir dir;
    const QString text = dir.filePath(QStringLiteral("notes.jpg"));
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();

    platform::ui::WindowHost host;
    for (const QString &path : {text, dir.filePath(QStringLiteral("missing.png"))}) {
        EXPECT_FALSE(runTask(AvatarCropDialog::crop(&host, path)).has_value()) << path.toStdString();
        EXPECT_EQ(host.findChild<AvatarCropDialog *>(), nullptr);
    }
}
