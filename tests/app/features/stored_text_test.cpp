// Text that was stored or typed is shown as it was written, whatever it looks
// like: one label of each kind of screen (tile, sheet, bubble, chip), and the
// tooltips that show such text whole, over one table of texts that look like
// markup.
#include "app/data/models/announcement.h"
#include "app/data/models/calendar_event.h"
#include "app/data/models/message.h"
#include "app/data/models/message_thread.h"
#include "app/features/admin/audit_tile.h"
#include "app/features/calendar/calendar_day_tiles.h"
#include "app/features/daily_log/daily_log_child_tile.h"
#include "app/features/dashboard/recent_announcements.h"
#include "app/features/incidents/incident_detail_sheet.h"
#include "app/features/messages/message_bubble.h"
#include "app/features/messages/thread_tile.h"
#include "app/features/weekly_content/chip_list_editor.h"
#include "app/l10n/app_localizations.h"
#include "platform/ui/kit_colors.h"
#include "shared/zumbel_style_sheet.h"
#include "shared/zumbel_theme.h"

#include <QApplication>
#include <QHelpEvent>
#include <QJsonObject>
#include <QLabel>
#include <QTextDocument>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>

using namespace zumbel;

namespace {

// What the label draws: its text as it is, or what the markup leaves of it.
QString shownText(const QLabel *label)
{
    // An AutoText label decides by Qt::mightBeRichText, so the same guess is made here. A
    // plain-text label returns its text untouched, and so does an AutoText one holding "a < b",
    // which has no tag in it.
    const bool rich = label->textFormat() == Qt::RichText ||
        (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
    if (!rich)
        return label->text();
    // Reading the markup as a document shows what survives of it: "<b>x</b>" comes back as "x" and
    // fails the comparison, while the escaped "&lt;b&gt;x&lt;/b&gt;" comes back as "<b>x</b>" and
    // passes.
    QTextDocument document;
    document.setHtml(label->text());
    return document.toPlainText();
}

// The tooltip Qt shows after the pointer rests on widget at point: its own
// label, which guesses the format of what it is given.
QLabel *restPointer(QWidget *widget, const QPoint &point)
{
    // The event is sent, not posted, so the widget has handled it before the search below starts
    // and no hover delay has to pass. The position is relative to widget, and its global form is
    // where a tip is placed.
    QHelpEvent rest(QEvent::ToolTip, point, widget->mapToGlobal(point));
    QApplication::sendEvent(widget, &rest);
    // Qt keeps the class of its tooltip label private, so it is found by class name among the
    // top-level widgets. A hidden one is skipped, since it may be an earlier tip not yet deleted.
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->inherits("QTipLabel") && top->isVisible())
            return qobject_cast<QLabel *>(top);
    // No tip came up; the tests assert on this before reading the label.
    return nullptr;
}

// A window in the theme, as the application's.
void styleWindow(QWidget &window, bool dark = false)
{
    // Call this before building a kind's widget, so that the widget finds the words and the style
    // already on its parent window.
    AppLocalizations::install(&window, lookupAppLocalizations(QStringLiteral("en")));
    ZumbelStyleSheet::apply(&window, dark ? ZumbelTheme::dark() : ZumbelTheme::light());
    window.resize(480, 320);
}

// The name only labels a failure. The text is both what the widget is given and what has to come
// back from it.
struct Hostile {
    const char *name;
    QString text;
};

// Each text goes wrong in its own way if read as markup: "&lt;" would shrink to "<", and "Sick <i
// think>" would lose everything after "Sick". "a < b" also catches escaping done once too often,
// which would show "a &lt; b". The long line has no markup, but a label whose text was cut short
// would no longer equal it.
const QList<Hostile> kHostileTexts{
    {"bold markup", QStringLiteral("<b>x</b>")},
    {"an image", QStringLiteral("<img src=\"file:///etc/passwd\">")},
    {"a big heading", QStringLiteral("<h1 style=\"font-size:90px\">Hi</h1>")},
    {"a comparison", QStringLiteral("a < b")},
    {"an entity", QStringLiteral("&lt;")},
    {"a note with an angle", QStringLiteral("Sick <i think>")},
    {"a 10,000-character line", QString(10000, u'w')},
};

// The expected string is returned beside the label because it isn't always the bare text: a label
// may put a caption in front. The widgets are children of window and are deleted with it, so the
// label must not outlive that window.
struct Kind {
    const char *name;
    // Builds the widget showing text in window; returns the label and what it must show.
    std::function<std::pair<QLabel *, QString>(QWidget &window, const QString &text)> show;
};

// Labels without an accessor are looked up by object name. Renaming one in the application makes
// findChild return null, which the test reports as a missing label and not as a wrong text.
const QList<Kind> kKinds{
    {"thread tile subject",
     [](QWidget &window, const QString &text) {
         MessageThread::Fields f;
         f.id = QStringLiteral("t1");
         f.subject = text;
         auto *tile = new ThreadTile(MessageThread(f), &window);
         return std::pair<QLabel *, QString>(tile->subjectLabel(), text);
     }},
    {"incident sheet description",
     [](QWidget &window, const QString &text) {
         const auto texts = lookupAppLocalizations(QStringLiteral("en"));
         // The record holds this one key, so the sheet is built here with every other field
         // absent.
         auto *sheet = new IncidentDetailSheet(*texts, QJsonObject{{"description", text}}, &window);
         return std::pair<QLabel *, QString>(sheet->findChild<QLabel *>(QStringLiteral("detailDescription")), text);
     }},
    {"incident sheet witness (escaped into markup)",
     [](QWidget &window, const QString &text) {
         const auto texts = lookupAppLocalizations(QStringLiteral("en"));
         auto *sheet = new IncidentDetailSheet(*texts, QJsonObject{{"witnessed_by", text}}, &window);
         // Caption and name share one label, so for "<b>x</b>" the expected string is the
         // translated caption, then ": <b>x</b>". shownText undoes the escaping before the two are
         // compared.
         return std::pair<QLabel *, QString>(sheet->findChild<QLabel *>(QStringLiteral("detailWitnessedByText")),
                                             texts->text(QStringLiteral("incidentWitnessedBy")) + ": " + text);
     }},
    {"message bubble sender",
     [](QWidget &window, const QString &text) {
         Message::Fields f;
         f.id = QStringLiteral("m1");
         f.body = QStringLiteral("Hello");
         f.createdAt = QDateTime::currentDateTime();
         f.senderName = text;
         auto *bubble = new MessageBubble(Message(f), false, QStringLiteral("Parent"), &window);
         return std::pair<QLabel *, QString>(bubble->nameLabel(), text);
     }},
    {"message bubble body (escaped into markup)",
     [](QWidget &window, const QString &text) {
         Message::Fields f;
         f.id = QStringLiteral("m1");
         f.body = text;
         f.createdAt = QDateTime::currentDateTime();
         auto *bubble = new MessageBubble(Message(f), true, QStringLiteral("Parent"), &window);
         return std::pair<QLabel *, QString>(bubble->bodyLabel(), text);
     }},
    {"weekly chip",
     [](QWidget &window, const QString &text) {
         auto *chips = new ChipListEditor(QStringLiteral("weeklySongs"), &window);
         // With a single item there is only one chip text for findChild to meet.
         chips->setItems({text});
         return std::pair<QLabel *, QString>(chips->findChild<QLabel *>(QStringLiteral("chipListItemText")), text);
     }},
};

// Unlike Kind, no expected string is returned, because the tip has to show exactly the text given.
// The at function receives the widget that show of the same entry returned, so it may cast it to
// that type.
struct ToolTipKind {
    const char *name;
    // Builds the widget showing text in window; returns the widget whose tooltip shows it whole.
    std::function<QWidget *(QWidget &window, const QString &text)> show;
    // Where on it the pointer rests (its middle when none).
    std::function<QPoint(QWidget *widget)> at = {};
};

const QList<ToolTipKind> kToolTipKinds{
    {"daily log absence reason",
     [](QWidget &window, const QString &text) -> QWidget * {
         Child::Fields c;
         c.id = QStringLiteral("c1");
         c.schoolId = QStringLiteral("s1");
         c.firstName = QStringLiteral("Lerato");
         c.lastName = QStringLiteral("Mokoena");
         c.dateOfBirth = QDate(2024, 1, 15);
         DailyLog::Fields l;
         l.id = QStringLiteral("l1");
         // The log carries the ids of the child above, so that the two make a matching pair for
         // setChild.
         l.childId = c.id;
         l.schoolId = c.schoolId;
         l.logDate = QDate::currentDate();
         l.isPresent = false;
         l.absenceReason = text;
         auto *tile = new DailyLogChildTile(&window);
         // Nothing lays the tile out in this window, so it gets its size by hand; otherwise it
         // would keep Qt's default size for a new child widget, and subtitleRect is read
         // afterwards to place the pointer.
         tile->setGeometry(0, 0, 360, tile->sizeHint().height());
         tile->setChild(Child(c), DailyLog(l));
         return tile;
     },
     [](QWidget *widget) { return static_cast<DailyLogChildTile *>(widget)->subtitleRect().center(); }},
    {"thread tile last message",
     [](QWidget &window, const QString &text) -> QWidget * {
         Message::Fields m;
         m.id = QStringLiteral("m1");
         m.body = text;
         m.createdAt = QDateTime::currentDateTime();
         MessageThread::Fields f;
         f.id = QStringLiteral("t1");
         f.subject = QStringLiteral("Subject");
         f.lastMessage = Message(m);
         // The label is returned, not the tile, so the tooltip event goes straight to the label
         // and rests on its middle.
         return (new ThreadTile(MessageThread(f), &window))->lastMessageLabel();
     }},
    {"dashboard announcement title",
     [](QWidget &window, const QString &text) -> QWidget * {
         Announcement::Fields f;
         f.id = QStringLiteral("a1");
         f.title = text;
         f.createdAt = QDateTime::currentDateTime();
         const auto texts = lookupAppLocalizations(QStringLiteral("en"));
         auto *row = new AnnouncementRow(Announcement(f), *texts, &window);
         return row->findChild<QLabel *>(QStringLiteral("dashboardAnnouncementTitle"));
     }},
    {"calendar event description",
     [](QWidget &window, const QString &text) -> QWidget * {
         CalendarEvent::Fields f;
         f.id = QStringLiteral("e1");
         f.title = QStringLiteral("Outing");
         f.description = text;
         // A one-day event on a fixed date, so the result doesn't depend on the day the test runs.
         f.startDate = f.endDate = QDate(2026, 3, 2);
         auto *tile = new EventTile(CalendarEvent(f), false, &window);
         return tile->findChild<QLabel *>(QStringLiteral("eventTileSubtitle"));
     }},
    {"audit table",
     [](QWidget &window, const QString &text) -> QWidget * {
         const auto texts = lookupAppLocalizations(QStringLiteral("en"));
         auto *tile = new AuditTile(&window);
         tile->setRow(QJsonObject{{"table_name", text}, {"action", "UPDATE"}}, *texts);
         return tile->findChild<QLabel *>(QStringLiteral("auditTileTable"));
     }},
};

} // namespace

// Six kinds by seven texts make 42 rounds, each with a new window, so a lookup can't find a widget
// of an earlier round. A null label ends the whole test, while a wrong text is recorded and the
// rounds go on.
TEST(StoredText, EveryKindOfLabelShowsStoredTextAsWritten)
{
    for (const Kind &kind : kKinds) {
        for (const Hostile &hostile : kHostileTexts) {
            SCOPED_TRACE(std::string(kind.name) + ", " + hostile.name);
            QWidget window;
            // The theme is left out because only the label's text is compared, not its look.
            AppLocalizations::install(&window, lookupAppLocalizations(QStringLiteral("en")));
            const auto [label, expected] = kind.show(window, hostile.text);
            ASSERT_NE(label, nullptr);
            // Compared as std::string so that a failure prints both texts readably.
            EXPECT_EQ(shownText(label).toStdString(), expected.toStdString());
        }
    }
}

// Five kinds by eight texts, 40 rounds. The expected string is the stored text itself, even where
// the widget shows a shortened or combined form of it.
TEST(StoredText, TooltipsShowStoredTextAsWritten)
{
    QList<Hostile> texts = kHostileTexts;
    // HTML folds a line break into a space, so escaping alone isn't enough in a rich tip: this
    // text would come back as "<b>one</b> two & three" on one line. It is added to a copy, leaving
    // the shared table as it is for the label test.
    texts.append({"a note over two lines", QStringLiteral("<b>one</b>\ntwo & three")});
    for (const ToolTipKind &kind : kToolTipKinds) {
        for (const Hostile &hostile : texts) {
            SCOPED_TRACE(std::string(kind.name) + ", " + hostile.name);
            QWidget window;
            styleWindow(window);
            QWidget *widget = kind.show(window, hostile.text);
            ASSERT_NE(widget, nullptr);
            const QLabel *tip = restPointer(widget, kind.at ? kind.at(widget) : widget->rect().center());
            ASSERT_NE(tip, nullptr);
            EXPECT_EQ(shownText(tip).toStdString(), hostile.text.toStdString());
        }
    }
}

// A tooltip takes the theme's tooltip look, not the style of the label it
// explains: the thread tile's grey last line, the Home notice's bold title.
TEST(StoredText, TooltipsAreDrawnInTheThemesTooltipStyle)
{
    for (const bool dark : {false, true}) {
        // Chosen by the same flag as in styleWindow, so the colours expected below belong to the
        // style that was applied.
        const ZumbelThemeData theme = dark ? ZumbelTheme::dark() : ZumbelTheme::light();
        for (const ToolTipKind &kind : kToolTipKinds) {
            SCOPED_TRACE(std::string(kind.name) + (dark ? ", dark" : ", light"));
            QWidget window;
            styleWindow(window, dark);
            // Plain words, so that no markup in the text can change the weight or colour measured
            // below.
            QWidget *widget = kind.show(window, QStringLiteral("Collected early by her gran"));
            QLabel *tip = restPointer(widget, kind.at ? kind.at(widget) : widget->rect().center());
            ASSERT_NE(tip, nullptr);
            // DemiBold or heavier would mean that the tip had taken on the weight of a bold label
            // it explains.
            EXPECT_LT(tip->font().weight(), QFont::DemiBold);
            const QImage drawn = tip->grab().toImage();
            // The third row from the top, halfway across, stands for the background. It has to lie
            // inside any border and above the letters, because both the fill check and the search
            // for the ink start from this colour.
            const QColor fill = drawn.pixelColor(drawn.width() / 2, 2);
            // The tip reverses the page's colours: its background is the theme's text colour, and
            // its letters, checked last, are the scaffold background. name() gives "#rrggbb", so
            // alpha plays no part.
            EXPECT_EQ(fill.name().toStdString(), theme.adaptive.textPrimary.name().toStdString());
            // The text: the pixel furthest from the fill.
            QColor ink = fill;
            // With ink equal to fill and a distance of 0 to begin with, a tip that drew no text
            // ends with a contrast ratio of 1 and fails below.
            int furthest = 0;
            for (int y = 0; y < drawn.height(); ++y)
                for (int x = 0; x < drawn.width(); ++x) {
                    const QColor c = drawn.pixelColor(x, y);
                    // The distance is the sum of the three channel differences, from 0 to 765.
                    // Smoothed letter edges blend ink and fill and so score lower: on a fill of
                    // 20, 20, 20, ink of 250, 250, 250 scores 690 and a half-blended 135, 135, 135
                    // only 345.
                    const int d = std::abs(c.red() - fill.red()) + std::abs(c.green() - fill.green()) +
                        std::abs(c.blue() - fill.blue());
                    if (d > furthest) {
                        furthest = d;
                        ink = c;
                    }
                }
            // 4.5 to 1 is the WCAG AA minimum for text of normal size.
            EXPECT_GE(platform::ui::contrastRatio(ink, fill), 4.5) << ink.name().toStdString();
            // An exact match needs at least one pixel fully covered by a letter, since a blended
            // one would give a colour between the two.
            EXPECT_EQ(ink.name().toStdString(), theme.scaffoldBackground.name().toStdString());
        }
    }
}
