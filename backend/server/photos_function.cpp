/*
 * Answers a POST that stores a photo or a profile picture, or that asks for a link to one.
 * handle() works out the action and the account behind the body's token, then passes control to
 * one of four methods with the worker's database connection. Each method runs its access checks in
 * a transaction as that account; the two uploads then switch to service_role for their writes.
 * Database rows and stored files share no transaction, so an upload writes its file just before
 * the commit and undoes it if a later step throws.
 */
#include "backend/server/photos_function.h"

#include "backend/server/api_error.h"
#include "backend/server/http_server.h"
#include "backend/server/pg_connection.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

namespace zumbel::backend {

namespace {

// The app sends the token it holds without refreshing it first.
constexpr qint64 kTokenGraceSeconds = 60;

// Turns the body's token into an account or throws a 401. An absent, empty or non-text token skips
// the lookup and leaves caller as constructed, to be judged by the user id check below.
Caller userOf(const QJsonObject &body, const ServerContext &context)
{
    const QJsonValue token = body.value(QStringLiteral("user_token"));
    Caller caller;
    try {
        if (token.isString() && !token.toString().isEmpty())
            caller = callerForToken(token.toString().toUtf8(), context, kTokenGraceSeconds);
    } catch (const ApiError &) {
        // The reason for the refusal is not passed on: each ApiError from the lookup gives the
        // same text. Other exceptions, such as a database error, go through unchanged.
        throw FunctionError(401, QStringLiteral("Invalid user token"));
    }
    // A token can be valid and still name no user, so this check is needed after a successful
    // lookup too.
    if (caller.userId().isEmpty())
        throw FunctionError(401, QStringLiteral("Sign in first"));
    return caller;
}

// Builds a PostgreSQL array literal: two ids a and b give {a,b}, and an empty list gives {}.
// Nothing is quoted or escaped, so the elements must be plain UUID text.
QByteArray uuidArray(const QStringList &ids)
{
    return "{" + ids.join(u',').toLatin1() + "}";
}

// Reads a boolean column in PostgreSQL's text form, where true is "t". No row, or more than one,
// counts as false, so a check built on it refuses unless it gets a clear yes.
bool truth(const PgResult &r, int col)
{
    return r.rows() == 1 && r.text(0, col) == QLatin1String("t");
}

// Runs fn in one transaction as the caller; fn may switch to service_role for
// the writes after its checks.
template<typename Fn>
HttpResponse inCallerTransaction(PgConnection &conn, const Caller &caller, bool readOnly, Fn &&fn)
{
    // beginAs() is inside the try, so a start that fails halfway is rolled back as well and leaves
    // no open transaction on the worker's connection.
    try {
        beginAs(conn, caller, readOnly);
        HttpResponse response = fn();
        // The response goes out only after the commit has succeeded. A failed commit throws from
        // here, which lets the upload methods undo their file.
        conn.exec("commit");
        return response;
    } catch (...) {
        // A rollback that fails, for instance on a lost session, is swallowed so that the caller
        // sees the first error and not this one.
        try {
            conn.exec("rollback");
        } catch (...) {
        }
        throw;
    }
}

// The last argument makes the setting local to the transaction, so the role falls back at commit
// or rollback and does not leak into the next request on this connection. Call it after the access
// checks, which have to run as the caller.
void becomeService(PgConnection &conn)
{
    conn.exec("select set_config('role', 'service_role', true)");
}

} // namespace

// Checks the method, body, action and token in that order, before it takes a database connection.
HttpResponse PhotosFunction::handle(const HttpRequest &request, WorkerContext &worker)
{
    if (request.method != "POST")
        throw FunctionError(405, QStringLiteral("Method not allowed"));
    const QJsonObject body = functionBody(request);
    const QString action = photosAction(body);
    const Caller caller = userOf(body, context_);
    // Taken outside the try, so a failure to get a session is not turned into the 500 below.
    PgConnection &conn = worker.db();
    try {
        if (action == QLatin1String("upload"))
            return upload(body, caller, conn);
        if (action == QLatin1String("url"))
            return url(body, caller, conn);
        if (action == QLatin1String("avatar_upload"))
            return avatarUpload(body, caller, conn);
        // Any action not matched above lands here. A new action therefore needs its own branch, or
        // it would be handled as a request for an avatar link.
        return avatarUrl(body, caller, conn);
    } catch (const PgError &e) {
        if (e.sessionLost())
            throw; // answered try_again by the router
        // The details go to the log; the client gets a fixed text.
        qWarning("photos: database error %s: %s", qPrintable(e.sqlState()), qPrintable(e.message()));
        throw FunctionError(500, QStringLiteral("Database error"));
    }
}

// Checks all rights in one query, inserts the photo and its tags, then writes the file, all before
// the commit.
HttpResponse PhotosFunction::upload(const QJsonObject &body, const Caller &caller, PgConnection &conn)
{
    const PhotoUpload upload = readPhotoUpload(body);
    const QByteArray &bytes = upload.bytes;
    const QString &school = upload.schoolId;
    const auto &classId = upload.classId;
    const QStringList &childIds = upload.childIds;

    // The id is made here and not by the database because the storage key contains it. School S,
    // id P and extension jpg give photos/S/P.jpg.
    const QString photoId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString key = QStringLiteral("photos/%1/%2.%3").arg(school, photoId, upload.type.extension);
    bool written = false;
    try {
        return inCallerTransaction(conn, caller, false, [&] {
            // One round trip answers five questions, read below as columns 0 to 4. A photo without
            // a class passes both class checks through "is null", and one without tagged children
            // passes through coalesce, since bool_and over no rows is null.
            const PgResult rights = conn.exec(
                "select access.is_member($1::uuid),"
                " $2::uuid is null or access.class_in_school($2::uuid, $1::uuid),"
                " coalesce((select bool_and(access.child_in_school(c, $1::uuid)) from unnest($3::uuid[]) c), true),"
                " coalesce((select bool_and(access.can_access_child(c)) from unnest($3::uuid[]) c), true),"
                " $2::uuid is null or access.can_access_class($1::uuid, $2::uuid)",
                {PgParam::text(school), classId ? PgParam::text(*classId) : PgParam::null(),
                 PgParam::text(uuidArray(childIds))});
            // Membership comes first, so an outsider is not told whether a class or child belongs
            // to the school.
            if (!truth(rights, 0))
                throw FunctionError(403, QStringLiteral("Only staff of this school may upload photos"));
            if (!truth(rights, 1))
                throw FunctionError(400, QStringLiteral("The class is not of this school"));
            if (!truth(rights, 2))
                throw FunctionError(400, QStringLiteral("A tagged child is not of this school"));
            // As the upload screen offers: a class-bound teacher tags the class's children only.
            if (!truth(rights, 3))
                throw FunctionError(403, QStringLiteral("A tagged child is not in your class"));
            // Likewise a class photo goes only to a class she reaches.
            if (!truth(rights, 4))
                throw FunctionError(403, QStringLiteral("The class is not yours"));
            becomeService(conn);
            conn.exec(
                "insert into public.photos (id, school_id, class_id, r2_key, caption, is_class_photo, uploaded_by)"
                " values ($1, $2, $3, $4, $5, $6, $7)",
                {PgParam::text(photoId), PgParam::text(school), classId ? PgParam::text(*classId) : PgParam::null(),
                 PgParam::text(key), upload.caption ? PgParam::text(*upload.caption) : PgParam::null(),
                 PgParam::text(QByteArray(upload.classPhoto ? "true" : "false")), PgParam::text(caller.userId())});
            // An empty array unnests to no rows, so an untagged photo inserts no tags.
            conn.exec("insert into public.photo_child_tags (photo_id, child_id) select $1, c from unnest($2::uuid[]) c",
                      {PgParam::text(photoId), PgParam::text(uuidArray(childIds))});
            // Written after the inserts, so a statement that fails leaves no file behind, and a
            // write that throws rolls the rows back.
            store_.write(key, bytes);
            written = true;
            return HttpResponse::json(200,
                                      QJsonObject{{QStringLiteral("success"), true},
                                                  {QStringLiteral("photo_id"), photoId},
                                                  {QStringLiteral("r2_key"), key}});
        });
    } catch (...) {
        // Reached with written set when the commit fails, for example. The key is new with each
        // upload, so removing it cannot take an older photo away.
        if (written)
            store_.remove(key);
        throw;
    }
}

// Returns a signed link for a photo key, in a read-only transaction.
HttpResponse PhotosFunction::url(const QJsonObject &body, const Caller &caller, PgConnection &conn)
{
    const QString key = body.value(QStringLiteral("key")).toString();
    if (!ObjectStore::isPhotoKey(key))
        throw FunctionError(400, QStringLiteral("Invalid key"));
    return inCallerTransaction(conn, caller, true, [&] {
        // Linked only for a reader of the photo: its staff, a guardian of a child
        // tagged on it, a parent of the class for a class photo, a reader of an
        // announcement that carries it. Anything else looks like no photo at all.
        const PgResult readable = conn.exec(
            "select bool_or(access.can_read_photo(p.id)) from public.photos p where p.r2_key = $1",
            {PgParam::text(key)});
        // bool_or over no rows is null, so an unknown key and an unreadable photo end in the same
        // 404.
        if (!truth(readable, 0))
            throw FunctionError(404, QStringLiteral("Photo not found"));
        // A photo whose row exists but whose file does not is answered with 200 and a null url.
        return HttpResponse::json(200,
                                  QJsonObject{{QStringLiteral("url"),
                                               store_.exists(key) ? QJsonValue(store_.signedUrl(key)) : QJsonValue()}});
    });
}

// Replaces the picture of a user or a child. The key depends on the target alone, so a new picture
// overwrites the old one.
HttpResponse PhotosFunction::avatarUpload(const QJsonObject &body, const Caller &caller, PgConnection &conn)
{
    const AvatarUpload upload = readAvatarUpload(body);
    const QByteArray &bytes = upload.bytes;
    const QString &type = upload.type;
    const QString &target = upload.targetId;
    const QString key = QStringLiteral("avatars/%1/%2.jpg").arg(type, target);
    // Read before anything is changed, as the write below replaces it and a failed commit has to
    // put it back.
    const auto previous = store_.read(key);
    bool written = false;
    try {
        return inCallerTransaction(conn, caller, false, [&] {
            if (type == QLatin1String("user")) {
                if (target != caller.userId())
                    throw FunctionError(403, QStringLiteral("Only your own picture can be changed"));
                becomeService(conn);
                // Also creates the profile row if the user has none yet.
                conn.exec("insert into public.user_profiles (id, avatar_url) values ($1, $2)"
                          " on conflict (id) do update set avatar_url = excluded.avatar_url",
                          {PgParam::text(target), PgParam::text(key)});
            } else {
                const PgResult r = conn.exec(
                    "select access.is_admin_like(c.school_id) from public.children c where c.id = $1",
                    {PgParam::text(target)});
                // Tested before truth(), which is false for no rows too and would answer 403 for a
                // child that is not found.
                if (r.rows() == 0)
                    throw FunctionError(404, QStringLiteral("Child not found"));
                if (!truth(r, 0))
                    throw FunctionError(403, QStringLiteral("Only administrators may change a child's picture"));
                becomeService(conn);
                conn.exec("update public.children set photo_url = $2 where id = $1",
                          {PgParam::text(target), PgParam::text(key)});
            }
            store_.write(key, bytes);
            written = true;
            return HttpResponse::json(200,
                                      QJsonObject{{QStringLiteral("success"), true}, {QStringLiteral("r2_key"), key}});
        });
    } catch (...) {
        // Unlike a photo, an avatar may have had a predecessor under the same key: restore it, or
        // remove the new file if there was none.
        if (written) {
            if (previous)
                store_.write(key, *previous);
            else
                store_.remove(key);
        }
        throw;
    }
}

// Returns a signed link for an avatar key; the key itself says whose picture it is.
HttpResponse PhotosFunction::avatarUrl(const QJsonObject &body, const Caller &caller, PgConnection &conn)
{
    const QString key = body.value(QStringLiteral("key")).toString();
    if (!ObjectStore::isAvatarKey(key))
        throw FunctionError(400, QStringLiteral("Invalid key"));
    // The key avatars/user/X.jpg gives type "user" and target X: section 1 is the type, and
    // section 2 loses the four characters of ".jpg". The split relies on isAvatarKey() having
    // accepted the key.
    const QString type = key.section(u'/', 1, 1);
    const QString target = key.section(u'/', 2, 2).chopped(4);
    return inCallerTransaction(conn, caller, true, [&] {
        // Both queries run as the caller. The child query asks just whether that role finds the
        // row, so it must not be moved behind a switch to service_role.
        const PgResult r = type == QLatin1String("user")
            ? conn.exec("select access.can_see_profile($1::uuid)", {PgParam::text(target)})
            : conn.exec("select exists (select 1 from public.children where id = $1::uuid)", {PgParam::text(target)});
        if (!truth(r, 0))
            throw FunctionError(404, QStringLiteral("Picture not found"));
        return HttpResponse::json(200,
                                  QJsonObject{{QStringLiteral("url"),
                                               store_.exists(key) ? QJsonValue(store_.signedUrl(key)) : QJsonValue()}});
    });
}

} // namespace zumbel::backend
