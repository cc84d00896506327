// Reading appcast feeds and ordering versions.
#include "platform/desktop/appcast.h"
#include "platform/desktop/update_error.h"
#include "platform/desktop/version_compare.h"

#include <gtest/gtest.h>

using namespace zumbel::platform::desktop;

// Each pair goes through compareVersions as written and swapped, and the result must be exactly
// -1, 0 or 1, because it is compared for equality with the expected number and not just for its
// sign.
TEST(VersionCompare, OrdersVersionTexts)
{
    struct Case {
        const char *a;
        const char *b;
        int expected;
    };
    // Numbers compare by value, not as text: 1.10.0 beats 1.9.9 and +10 beats +9. A missing build
    // number ranks below +9, a trailing .0 and outer spaces make no difference, and a suffix such
    // as -beta ranks below the plain version but above -alpha.
    const std::vector<Case> cases = {
        {"1.2.1+9", "1.2.1+9", 0},        {"1.2.1+10", "1.2.1+9", 1}, {"1.2.2", "1.2.1+9", 1},
        {"1.2.1", "1.2.1+9", -1},         {"1.10.0", "1.9.9", 1},     {"2", "1.99.99+99", 1},
        {"1.2.1.0", "1.2.1", 0},          {" 1.2.1 ", "1.2.1", 0},    {"1.2.1-beta", "1.2.1", -1},
        {"1.2.1-beta", "1.2.1-alpha", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(compareVersions(c.a, c.b), c.expected);
        EXPECT_EQ(compareVersions(c.b, c.a), -c.expected);
    }
}

TEST(Appcast, ReadsItemsWithTheirVersionsNotesAndLinks)
{
    // The macOS item carries the highest version, 9.0.0, so newest() goes wrong here if it ignores
    // the system. The items also give their version in different ways: as an enclosure attribute,
    // as an element, or not at all.
    const QByteArray xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle">
  <channel>
    <title>Zumbel Staff</title>
    <item>
      <title>Version 1.2.0</title>
      <pubDate>Mon, 01 Jan 2024 08:00:00 +0000</pubDate>
      <enclosure url="https://updates.example/staff-1.2.0.exe" sparkle:version="1.2.0+5"
                 sparkle:os="windows" length="0" type="application/octet-stream"/>
    </item>
    <item>
      <title>Version 1.3.0</title>
      <description><![CDATA[<ul><li>New calendar</li></ul>]]></description>
      <sparkle:releaseNotesLink>https://updates.example/notes/1.3.0.html</sparkle:releaseNotesLink>
      <enclosure url="https://updates.example/staff-1.3.0.exe" sparkle:version="1.3.0+12"
                 sparkle:shortVersionString="1.3.0" sparkle:os="windows" length="0"/>
    </item>
    <item>
      <title>Mac only</title>
      <enclosure url="https://updates.example/staff-9.dmg" sparkle:version="9.0.0" sparkle:os="macos"/>
    </item>
    <item>
      <title>Element form</title>
      <sparkle:version>1.2.5</sparkle:version>
      <enclosure url="https://updates.example/staff-1.2.5.exe"/>
    </item>
    <item><title>No version</title></item>
  </channel>
</rss>)";
    const Appcast appcast = Appcast::parse(xml);
    // The item without a version still counts towards the five. The check is an ASSERT because the
    // lines below index into the list.
    ASSERT_EQ(appcast.items.size(), 5u);
    EXPECT_EQ(appcast.items[0].version, "1.2.0+5");
    // With no sparkle:shortVersionString, the display version falls back to the full version,
    // build number included.
    EXPECT_EQ(appcast.items[0].displayVersion, "1.2.0+5");
    EXPECT_EQ(appcast.items[0].os, "windows");
    EXPECT_EQ(appcast.items[3].version, "1.2.5");
    EXPECT_EQ(appcast.items[3].os, "");

    // Called without an argument, newest() must pass over 9.0.0 for macos and settle on 1.3.0+12.
    const std::optional<AppcastItem> newest = appcast.newest();
    ASSERT_TRUE(newest);
    EXPECT_EQ(newest->title, "Version 1.3.0");
    EXPECT_EQ(newest->version, "1.3.0+12");
    EXPECT_EQ(newest->displayVersion, "1.3.0");
    EXPECT_EQ(newest->releaseNotes, "<ul><li>New calendar</li></ul>");
    EXPECT_EQ(newest->releaseNotesUrl, QUrl("https://updates.example/notes/1.3.0.html"));
    EXPECT_EQ(newest->downloadUrl, QUrl("https://updates.example/staff-1.3.0.exe"));
    EXPECT_EQ(appcast.newest("macos")->version, "9.0.0");
}

TEST(Appcast, RefusesWhatIsNoFeed)
{
    // The third text does start as a feed, but its item is never closed, so broken XML has to
    // throw instead of yielding the part read so far.
    for (const QByteArray &text :
         {QByteArray(""), QByteArray("<html><body>Not found</body></html>"),
          QByteArray("<rss><channel><item><title>x</title></channel></rss>"), QByteArray("{\"version\": \"1.0\"}")}) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_THROW(Appcast::parse(text), UpdateError);
    }
    // A well-formed channel with no items is a valid feed: it parses, and newest() comes back
    // empty.
    EXPECT_FALSE(Appcast::parse("<rss><channel></channel></rss>").newest());
}
