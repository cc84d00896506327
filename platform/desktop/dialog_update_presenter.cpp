/*
 * Turns the updater's three outcomes into windows: an update dialog with the item's details, or a
 * plain message box. Each is opened without blocking, parented to the active window, and deletes
 * itself on closing, so no pointer is kept.
 */
#include "platform/desktop/dialog_update_presenter.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>

namespace zumbel::platform::desktop {

namespace {

void openMessage(QMessageBox::Icon icon, const QString &text, const QString &detail)
{
    auto *box = new QMessageBox(icon, QStringLiteral("Software Update"), text, QMessageBox::Ok,
                                QApplication::activeWindow());
    box->setInformativeText(detail);
    // open() returns at once, so the box has to outlive this function and free itself when closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

} // namespace

DialogUpdatePresenter::DialogUpdatePresenter(QString programName, LinkOpener opener)
    : programName_(std::move(programName)), opener_(std::move(opener))
{
    // Filled in here so that each update dialog receives an opener it can call.
    if (!opener_)
        opener_ = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
}

void DialogUpdatePresenter::showUpdateAvailable(const AppcastItem &item, const QString &currentVersion)
{
    // With no active window the parent is null and the dialog stands alone.
    auto *dialog = new UpdateDialog(item, currentVersion, programName_, opener_, QApplication::activeWindow());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

void DialogUpdatePresenter::showUpToDate(const QString &currentVersion)
{
    openMessage(QMessageBox::Information, QStringLiteral("You're up to date."),
                QStringLiteral("%1 %2 is the newest version available.").arg(programName_, currentVersion));
}

void DialogUpdatePresenter::showCheckFailed(const QString &error)
{
    openMessage(QMessageBox::Warning, QStringLiteral("Update information could not be read."), error);
}

} // namespace zumbel::platform::desktop
