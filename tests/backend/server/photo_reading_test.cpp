// Who reads a photo: one table of (the photo as uploaded, the reading
// account) -> the "url" action answers 200 or 404 and the `photos` row is
// visible or not. Per-child copies reach the parents of their one child; a
// class photo the parents of the class; an announcement's photo whoever reads
// the announcement; another school's parents nothing.
#include "tests/backend/server/request_bodies.h"
#include "tests/backend/support/backend_fixture.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace zumbel::test;

namespace {

// Inserts one row with service access and returns its id. The Prefer header makes the reply an
// array holding the new row, which select=id cuts down to the id.
QString addServiceRow(const QString &table, const QJsonObject &row)
{
    const HttpReply r = serviceRequest("POST", "/rest/v1/" + table + "?select=id", compact(row),
                                       {{"Prefer", "return=representation"}});
    // A refused insert has no element 0, which reads as an empty id rather than crashing; the
    // check below then shows the table and the server's answer.
    const QString id = r.json().toArray().at(0).toObject().value(QStringLiteral("id")).toString();
    EXPECT_FALSE(id.isEmpty()) << table.toStdString() << ": " << r.body.constData();
    return id;
}

// A photo has two names: id finds its row in `photos` and goes into an announcement's photo_keys,
// while key is what the "url" action takes.
struct Stored {
    QString id;
    QString key;
};

// The request itself carries just the publishable key. The acting account is the user_token in the
// body, so staff uploads and parents' reads share this helper.
HttpReply photosCall(const QJsonObject &body)
{
    return requestAs(backend().publishableKey, "POST", QStringLiteral("/functions/v1/photos"), compact(body));
}

TEST(PhotoReading, EachPhotoReachesTheReadersItsScreenPromises)
{
    const QString school = createSchool();
    const QString elsewhere = createSchool();
    // Two classes in one school and a second school keep the two borders apart: a reader can be
    // refused for the class or for the school.
    const QString ladybirds = createClass(school);
    const QString owls = createClass(school);
    const auto child = [](const QString &schoolId, const QString &classId, const char *name) {
        return addServiceRow("children",
                             {{"school_id", schoolId},
                              {"class_id", classId},
                              {"first_name", name},
                              {"last_name", uniqueName("K")},
                              {"date_of_birth", "2021-05-01"}});
    };
    const QString ann = child(school, ladybirds, "Ann");
    const QString ben = child(school, ladybirds, "Ben");
    const QString owl = child(school, owls, "Oli");
    const QString far = child(elsewhere, createClass(elsewhere), "Fay");

    const TestUser staff = signUpUser("staff");
    grantRole(staff, school, "admin");
    QHash<QString, TestUser> readers;
    // Signs up a reader under the name the table uses. The account gets both the parent role in
    // the school and a guardian link to one child.
    const auto parentOf = [&](const QString &name, const QString &schoolId, const QString &childId) {
        readers[name] = signUpUser(QStringLiteral("parent"));
        grantRole(readers[name], schoolId, "parent");
        addServiceRow("child_guardian_links", {{"child_id", childId}, {"user_id", readers[name].id}});
    };
    parentOf("parent of Ann", school, ann);
    parentOf("parent of Ben", school, ben);
    parentOf("parent in the other class", school, owl);
    parentOf("parent of another school", elsewhere, far);
    readers["staff"] = staff;

    // Uploads as staff into the first school. classId is a JSON value so that QJsonValue() can
    // send null, meaning no class; an empty children array tags nobody.
    const auto upload = [&](QJsonArray children, const QJsonValue &classId, bool classPhoto) {
        const HttpReply r = photosCall({{"action", "upload"},
                                        {"user_token", staff.accessToken},
                                        {"file_base64", QString::fromLatin1(jpeg().toBase64())},
                                        {"file_ext", "jpg"},
                                        {"content_type", "image/jpeg"},
                                        {"school_id", school},
                                        {"class_id", classId},
                                        {"caption", QJsonValue()},
                                        {"child_ids", children},
                                        {"is_class_photo", classPhoto}});
        // EXPECT and not ASSERT, because ASSERT returns without a value and this lambda has to
        // return one.
        EXPECT_EQ(r.status, 200) << r.body.constData();
        return Stored{r.json()["photo_id"].toString(), r.json()["r2_key"].toString()};
    };
    // Posts a notice that shows the photo, listed by its row id and not by its storage key. A null
    // classId addresses the whole school.
    const auto announce = [&](const QJsonValue &classId, const Stored &photo) {
        addServiceRow("announcements",
                      {{"school_id", school},
                       {"class_id", classId},
                       {"title", uniqueName("notice")},
                       {"body", "Look"},
                       {"created_by", staff.id},
                       {"photo_keys", QJsonArray{photo.id}}});
    };
    QHash<QString, Stored> photos;
    photos["Ann's copy"] = upload({ann}, ladybirds, false);
    photos["Ben's copy"] = upload({ben}, ladybirds, false);
    // No child, no class photo, no announcement: a class_id alone must not open it to parents.
    photos["the untagged original"] = upload({}, ladybirds, false);
    photos["class photo of the ladybirds"] = upload({}, ladybirds, true);
    // The request names no class, so the tagged child is the only lead to one. Ben's parent is
    // still expected to read it, as Ben is in Ann's class.
    photos["class photo from the gallery, Ann tagged"] = upload({ann}, QJsonValue(), true);
    // Uploaded like this, the photo has nothing that leads to a parent; the announcement on the
    // next line is what opens it.
    photos["school announcement's photo"] = upload({}, QJsonValue(), false);
    announce(QJsonValue(), photos["school announcement's photo"]);
    photos["owls' announcement's photo"] = upload({}, QJsonValue(), false);
    announce(owls, photos["owls' announcement's photo"]);
    // An announcement opens no tagged photo: a child's copy stays that child's.
    announce(QJsonValue(), photos["Ben's copy"]);

    // The order matters: expected[i] below belongs to columns[i]. Each name must also be a key of
    // readers, since operator[] would quietly add an empty account for an unknown one.
    const QStringList columns{"staff", "parent of Ann", "parent of Ben", "parent in the other class",
                              "parent of another school"};
    const QList<std::pair<QString, QList<bool>>> table{
        {"Ann's copy", {true, true, false, false, false}},
        {"Ben's copy", {true, false, true, false, false}},
        {"the untagged original", {true, false, false, false, false}},
        {"class photo of the ladybirds", {true, true, true, false, false}},
        {"class photo from the gallery, Ann tagged", {true, true, true, false, false}},
        {"school announcement's photo", {true, true, true, true, false}},
        {"owls' announcement's photo", {true, false, false, true, false}},
    };
    // Seven photos by five readers give 35 pairs. For "Ben's copy" and i = 1, the parent of Ann,
    // expected is false: the link answers 404 and the row query finds 0 rows, although a school
    // announcement lists that photo.
    for (const auto &[photo, expected] : table) {
        for (qsizetype i = 0; i < columns.size(); ++i) {
            SCOPED_TRACE(photo.toStdString() + " read by the " + columns[i].toStdString());
            const TestUser &reader = readers[columns[i]];
            const HttpReply link = photosCall(
                {{"action", "url"}, {"key", photos[photo].key}, {"user_token", reader.accessToken}});
            EXPECT_EQ(link.status, expected[i] ? 200 : 404) << link.body.constData();
            if (expected[i]) {
                EXPECT_TRUE(link.json()["url"].isString());
            }
            // The second way to a photo: the reader's own token queries the table directly. A
            // hidden row is expected as an empty array, so the rows are counted.
            const HttpReply row = requestAs(reader.accessToken, "GET",
                                            "/rest/v1/photos?select=id&id=eq." + photos[photo].id);
            EXPECT_EQ(row.json().toArray().size(), expected[i] ? 1 : 0) << row.body.constData();
        }
    }
}

} // namespace
