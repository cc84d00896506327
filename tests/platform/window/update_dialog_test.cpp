// The update dialog: notes shown, only web links opened.
#include "platform/desktop/update_dialog.h"

#include <QPushButton>
#include <QTextBrowser>
#include <gtest/gtest.h>

using namespace zumbel::platform::desktop;

namespace {

// Checks which links an UpdateDialog passes on, and how it renders release notes. This helper
// builds the appcast item, each test gives the dialog an opener that records URLs instead of
// launching a browser, and the recorded list is compared with what should have got through.
// Left-out notes and notes link become an empty string and an empty URL.
AppcastItem item(const QString &download, const QString &notes = {}, const QString &notesLink = {})
{
    AppcastItem item;
    item.version = "1.3.0+12";
    item.displayVersion = "1.3.0";
    item.downloadUrl = QUrl(download);
    item.releaseNotes = notes;
    item.releaseNotesUrl = QUrl(notesLink);
    return item;
}

} // namespace

TEST(UpdateDialog, DownloadOpensOnlyHttpAndHttpsLinks)
{
    struct Case {
        const char *download;
        bool offered;
    };
    // The scheme decides: http and https are offered, while file, javascript, ftp and an empty
    // link are not.
    for (const Case &c :
         {Case{"https://updates.example/staff.exe", true}, Case{"http://updates.example/staff.exe", true},
          Case{"file:///C:/Windows/system32/cmd.exe", false}, Case{"javascript:alert(1)", false},
          Case{"ftp://updates.example/staff.exe", false}, Case{"", false}}) {
        SCOPED_TRACE(c.download);
        QList<QUrl> opened;
        UpdateDialog dialog(item(c.download), "1.2.1+9", "Zumbel Staff", [&opened](const QUrl &url) {
            opened << url;
            return true;
        });
        // A refused link leaves no download button at all, hence the null check before the click.
        EXPECT_EQ(dialog.downloadButton() != nullptr, c.offered);
        if (dialog.downloadButton()) {
            dialog.downloadButton()->click();
            EXPECT_EQ(opened, QList<QUrl>{QUrl(c.download)});
        }
        // openLink is asked directly too, so refusal does not rest on the button being absent. The
        // opener returns true, so false here means the link was turned down.
        EXPECT_EQ(dialog.openLink(QUrl(c.download)), c.offered);
    }
}

TEST(UpdateDialog, ShowsTheReleaseNotesAndKeepsTheirLinksInside)
{
    QList<QUrl> opened;
    const auto opener = [&opened](const QUrl &url) {
        opened << url;
        return true;
    };
    UpdateDialog html(item("https://u.example/s.exe", "<ul><li>New calendar</li></ul>"), "1.2.1+9", "Zumbel Staff",
                      opener);
    EXPECT_EQ(html.releaseNotes()->toPlainText().trimmed(), "New calendar");
    // With openLinks off, QTextBrowser does not load a clicked link itself and just emits
    // anchorClicked.
    EXPECT_FALSE(html.releaseNotes()->openLinks());

    // The "<" here starts no tag; read as HTML, the text could lose characters.
    UpdateDialog plain(item("https://u.example/s.exe", "Fixes <3 things"), "1.2.1+9", "Zumbel Staff", opener);
    EXPECT_EQ(plain.releaseNotes()->toPlainText(), "Fixes <3 things");

    UpdateDialog linked(item("https://u.example/s.exe", {}, "https://u.example/notes.html"), "1.2.1+9", "Zumbel Staff",
                        opener);
    EXPECT_TRUE(linked.releaseNotes()->toHtml().contains("https://u.example/notes.html"));
    // Emitting the signal stands in for a click on a link in the notes. The file link must leave
    // no trace in opened, the web link exactly one entry.
    emit linked.releaseNotes()->anchorClicked(QUrl("file:///etc/passwd"));
    emit linked.releaseNotes()->anchorClicked(QUrl("https://u.example/notes.html"));
    EXPECT_EQ(opened, QList<QUrl>{QUrl("https://u.example/notes.html")});
}
