/*
 * Builds the update notice from an appcast item and handles its links. Clicks in the notes and on
 * the Download button both end in openLink(), which passes only web links to the opener. The item
 * is copied into the dialog, so the click handlers do not depend on the caller's object. All
 * content is set in the constructor and is not refreshed afterwards.
 */
#include "platform/desktop/update_dialog.h"

#include "platform/ui/elided_text_label.h"
#include "platform/ui/mnemonic_texts.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace zumbel::platform::desktop {

UpdateDialog::UpdateDialog(const AppcastItem &item, const QString &currentVersion, const QString &programName,
                           LinkOpener opener, QWidget *parent)
    : QDialog(parent), item_(item), opener_(std::move(opener))
{
    setObjectName(QStringLiteral("updateDialog"));
    setWindowTitle(QStringLiteral("Software Update"));
    auto *layout = new QVBoxLayout(this);

    auto *heading = new QLabel(QStringLiteral("A new version of %1 is available.").arg(programName), this);
    // Keeps QLabel from reading markup in the program's name; the versions label does the same for
    // the version texts.
    heading->setTextFormat(Qt::PlainText);
    QFont font = heading->font();
    font.setBold(true);
    heading->setFont(font);
    layout->addWidget(heading);
    auto *versions = new QLabel(
        QStringLiteral("%1 %2 is available; you have %3.").arg(programName, item.displayVersion, currentVersion), this);
    versions->setTextFormat(Qt::PlainText);
    versions->setWordWrap(true);
    layout->addWidget(versions);

    notes_ = new QTextBrowser(this);
    notes_->setObjectName(QStringLiteral("releaseNotes"));
    // Links in the notes go through openLink, never straight to the system.
    notes_->setOpenLinks(false);
    notes_->setOpenExternalLinks(false);
    // Qt guesses from the text whether it is HTML. Other notes are set as plain text, which keeps
    // their line breaks.
    if (Qt::mightBeRichText(item.releaseNotes))
        notes_->setHtml(item.releaseNotes);
    else
        notes_->setPlainText(item.releaseNotes);
    if (item.releaseNotes.isEmpty() && isWebLink(item.releaseNotesUrl)) {
        // Encoding makes the address valid in a link, and escaping keeps quotes and ampersands in
        // it from ending or altering the attribute.
        notes_->setHtml(QStringLiteral("<a href=\"%1\">Release notes</a>")
                            .arg(item.releaseNotesUrl.toString(QUrl::FullyEncoded).toHtmlEscaped()));
    }
    connect(notes_, &QTextBrowser::anchorClicked, this, [this](const QUrl &url) { openLink(url); });
    layout->addWidget(notes_, 1);

    auto *buttons = new QDialogButtonBox(this);
    // Without a web link no Download button is made, and downloadButton() returns null.
    if (isWebLink(item.downloadUrl)) {
        download_ = ui::addDialogButton(buttons, QStringLiteral("Download"), QDialogButtonBox::AcceptRole);
        ui::setPlainToolTip(download_, item.downloadUrl.toString());
        connect(download_, &QPushButton::clicked, this, [this] {
            openLink(item_.downloadUrl);
            accept();
        });
    }
    QPushButton *later = ui::addDialogButton(buttons, QStringLiteral("Remind me later"), QDialogButtonBox::RejectRole);
    connect(later, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(520, 400);
}

bool UpdateDialog::isWebLink(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    // A relative link has no scheme and fails, as does a web address without a host.
    return url.isValid() && !url.host().isEmpty() && (scheme == u"http" || scheme == u"https");
}

bool UpdateDialog::openLink(const QUrl &url)
{
    // Calling an empty std::function would throw, so a missing opener counts as not opened.
    if (!isWebLink(url) || !opener_)
        return false;
    return opener_(url);
}

} // namespace zumbel::platform::desktop

#include "moc_update_dialog.cpp"
