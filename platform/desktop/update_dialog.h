// The updater's dialog for a newer version: release notes and a download
// link that opens in the browser. Installing is left to the person.
#pragma once

#include "platform/desktop/appcast.h"

#include <QDialog>
#include <functional>

class QPushButton;
class QTextBrowser;

namespace zumbel::platform::desktop {

// Opens a link outside the program (the browser); answers whether it did.
using LinkOpener = std::function<bool(const QUrl &url)>;

class UpdateDialog : public QDialog {
    Q_OBJECT

public:
    UpdateDialog(const AppcastItem &item, const QString &currentVersion, const QString &programName, LinkOpener opener,
                 QWidget *parent = nullptr);

    // Only http and https links leave the program.
    static bool isWebLink(const QUrl &url);

    QPushButton *downloadButton() const { return download_; }
    QTextBrowser *releaseNotes() const { return notes_; }
    // Opens url when it is a web link; answers whether it was opened.
    bool openLink(const QUrl &url);

private:
    AppcastItem item_;
    LinkOpener opener_;
    QPushButton *download_ = nullptr;
    QTextBrowser *notes_ = nullptr;
};

} // namespace zumbel::platform::desktop
