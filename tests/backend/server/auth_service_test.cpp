// The auth endpoints as the hosted service's clients use them.
#include "tests/backend/support/backend_fixture.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace zumbel::test;

namespace {

QByteArray js(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

HttpReply signIn(const QString &email, const QString &password)
{
    return request("POST", "/auth/v1/token?grant_type=password", js({{"email", email}, {"password", password}}));
}

HttpReply refresh(const QString &token)
{
    return request("POST", "/auth/v1/token?grant_type=refresh_token", js({{"refresh_token", token}}));
}

// Checks the same identity from two sides: what the user endpoint answers for the token, and what
// the token itself says.
TEST(AuthService, SignUpGivesASessionWithTheClaimsAndMetadata)
{
    const TestUser user = signUpUser("signup", {{"full_name", "Ann Bee"}});
    const HttpReply me = requestAs(user.accessToken, "GET", "/auth/v1/user");
    ASSERT_EQ(me.status, 200) << me.body.constData();
    EXPECT_EQ(me.json()["id"].toString(), user.id);
    EXPECT_EQ(me.json()["email"].toString(), user.email);
    EXPECT_EQ(me.json()["user_metadata"]["full_name"].toString(), "Ann Bee");

    // A JWT is three base64url parts joined by dots: header, claims and signature. Part 1 is
    // decoded here without checking the signature, since only its content matters to this test.
    const QList<QByteArray> parts = user.accessToken.toLatin1().split('.');
    ASSERT_EQ(parts.size(), 3);
    const QJsonObject claims =
        QJsonDocument::fromJson(QByteArray::fromBase64(parts[1], QByteArray::Base64UrlEncoding)).object();
    EXPECT_EQ(claims["sub"].toString(), user.id);
    EXPECT_EQ(claims["role"].toString(), "authenticated");
    EXPECT_EQ(claims["aud"].toString(), "authenticated");
    EXPECT_FALSE(claims["session_id"].toString().isEmpty());
    // The exp claim counts seconds since the epoch, the same unit as currentSecsSinceEpoch().
    EXPECT_GT(claims["exp"].toInteger(), QDateTime::currentSecsSinceEpoch());
    EXPECT_EQ(claims["user_metadata"]["full_name"].toString(), "Ann Bee");
}

TEST(AuthService, SigningUpATakenAddressAnswersAnUnrelatedUserWithoutSession)
{
    const TestUser user = signUpUser("taken");
    // The address is sent in upper case, so the test also shows that letter case does not make it
    // a new account.
    const HttpReply again = request("POST", "/auth/v1/signup",
                                    js({{"email", user.email.toUpper()}, {"password", "another-pass"}}));
    ASSERT_EQ(again.status, 200) << again.body.constData();
    // The answer looks like a success with an id, but the id is not the real user's and there is
    // no token, so it does not say that the address is taken.
    EXPECT_FALSE(again.json().toObject().contains("access_token"));
    EXPECT_FALSE(again.json()["id"].toString().isEmpty());
    EXPECT_NE(again.json()["id"].toString(), user.id);
    // The original password still works, the new one does not.
    EXPECT_EQ(signIn(user.email, user.password).status, 200);
    EXPECT_EQ(signIn(user.email, "another-pass").status, 400);
}

TEST(AuthService, PasswordSignInRefusesWrongCredentialsAlike)
{
    const TestUser user = signUpUser("signin");
    // Spaces around the address and its letter case must not matter at sign-in.
    const HttpReply ok = signIn("  " + user.email.toUpper() + " ", user.password);
    ASSERT_EQ(ok.status, 200) << ok.body.constData();
    EXPECT_EQ(ok.json()["user"]["id"].toString(), user.id);
    EXPECT_EQ(ok.json()["token_type"].toString(), "bearer");
    // One pair has a real address with a wrong password, the other an unknown address. Status,
    // code and message must be identical, or the answer would tell which addresses have accounts.
    // QStringLiteral gives both pairs the same type, which the initializer list needs.
    for (const auto &[email, password] : {std::pair{user.email, QStringLiteral("wrong-password")},
                                          std::pair{QStringLiteral("nobody@example.test"), user.password}}) {
        const HttpReply bad = signIn(email, password);
        EXPECT_EQ(bad.status, 400);
        EXPECT_EQ(bad.json()["error_code"].toString(), "invalid_credentials");
        EXPECT_EQ(bad.json()["msg"].toString(), "Invalid login credentials");
    }
    // uniqueName keeps the address unused, so the refusal can only be about the password.
    const HttpReply weak = request("POST", "/auth/v1/signup",
                                   js({{"email", uniqueName("weak") + "@example.test"}, {"password", "123"}}));
    EXPECT_EQ(weak.status, 422);
    EXPECT_EQ(weak.json()["error_code"].toString(), "weak_password");
}

// The order of the calls matters. The first refresh swaps the sign-up token for next, the second
// presents the spent token again, and only then is next tried; trying it earlier would have spent
// it as well.
TEST(AuthService, RefreshTokensRotateAndAReusedOneEndsTheSession)
{
    const TestUser user = signUpUser("refresh");
    const HttpReply first = refresh(user.refreshToken);
    ASSERT_EQ(first.status, 200) << first.body.constData();
    const QString next = first.json()["refresh_token"].toString();
    EXPECT_NE(next, user.refreshToken);
    EXPECT_EQ(requestAs(first.json()["access_token"].toString(), "GET", "/auth/v1/user").status, 200);

    const HttpReply reuse = refresh(user.refreshToken);
    EXPECT_EQ(reuse.status, 400);
    EXPECT_EQ(reuse.json()["error_code"].toString(), "refresh_token_already_used");
    // The reuse ended the session: its newest token is dead too.
    EXPECT_EQ(refresh(next).status, 400);
    EXPECT_EQ(refresh("not-a-token").json()["error_code"].toString(), "refresh_token_not_found");
}

TEST(AuthService, UpdatePasswordAndLogout)
{
    const TestUser user = signUpUser("update");
    // Setting the password the user already has is refused, so the change that follows needs a
    // different one.
    const HttpReply same = requestAs(user.accessToken, "PUT", "/auth/v1/user", js({{"password", user.password}}));
    EXPECT_EQ(same.status, 422);
    const HttpReply changed = requestAs(user.accessToken, "PUT", "/auth/v1/user", js({{"password", "new-password-1"}}));
    ASSERT_EQ(changed.status, 200) << changed.body.constData();
    EXPECT_EQ(signIn(user.email, user.password).status, 400);
    EXPECT_EQ(signIn(user.email, "new-password-1").status, 200);

    EXPECT_EQ(requestAs(user.accessToken, "POST", "/auth/v1/logout").status, 204);
    // The access token has not been altered and is still refused, so the server must look up the
    // session and not just check the token.
    EXPECT_EQ(requestAs(user.accessToken, "GET", "/auth/v1/user").json()["error_code"].toString(), "session_not_found");
    EXPECT_EQ(refresh(user.refreshToken).status, 400);
    // Signing out again is still fine.
    EXPECT_EQ(requestAs(user.accessToken, "POST", "/auth/v1/logout").status, 204);
    // Sent through request() without a user's access token, so there is no account to change.
    EXPECT_EQ(request("PUT", "/auth/v1/user", js({{"password", "x-password-2"}})).status, 401);
}

TEST(AuthService, RecoveryMailGoesToTheOutboxOnly)
{
    const TestUser user = signUpUser("recover");
    const HttpReply r = request(
        "POST", "/auth/v1/recover",
        js({{"email", user.email}, {"code_challenge", "abc"}, {"code_challenge_method", "s256"}}));
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, QByteArray("{}"));
    // An unknown address gets the same status as a known one, so the answer does not reveal
    // whether an account exists.
    EXPECT_EQ(request("POST", "/auth/v1/recover", js({{"email", "nobody-" + user.email}})).status, 200);
    // The outbox is private: no REST path reaches it.
    EXPECT_EQ(serviceRequest("GET", "/rest/v1/mail_outbox").status, 404);
    // The do block turns a wrong count into an SQL error; both no mail and two mails fail. arg()
    // replaces only %1, so the doubled percent signs reach LIKE unchanged, where two wildcards
    // match the same as one.
    adminSql(
        QStringLiteral(
            "do $$ begin if (select count(*) from private.mail_outbox where recipient = '%1' and kind = 'recovery' "
            "and body like '%%/auth/v1/verify?token=%%') <> 1 then raise exception 'no recovery mail'; end if; end $$;")
            .arg(user.email));
}

TEST(AuthService, TokensAndKeysAreChecked)
{
    const TestUser user = signUpUser("tokens");
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Ten seconds past its expiry, with a known user and an accepted role, so expiry is the one
    // thing wrong with it.
    const QString expired = mintToken({{"sub", user.id}, {"role", "authenticated"}, {"exp", now - 10}});
    EXPECT_EQ(requestAs(expired, "GET", "/rest/v1/zt_notes").json()["code"].toString(), "PGRST303");
    // Not expired and minted the same way, so the refusal comes from the role it asks for.
    const QString otherRole = mintToken({{"sub", user.id}, {"role", "postgres"}, {"exp", now + 60}});
    EXPECT_EQ(requestAs(otherRole, "GET", "/rest/v1/zt_notes").status, 401);
    QString tampered = user.accessToken;
    // Changes one character of the signature, with A becoming B and others becoming A, so the
    // token always differs. The last character is avoided because some of its bits can be padding
    // that a decoder ignores.
    tampered[tampered.size() - 3] = tampered[tampered.size() - 3] == u'A' ? u'B' : u'A';
    EXPECT_EQ(requestAs(tampered, "GET", "/rest/v1/zt_notes").status, 401);
    EXPECT_EQ(
        request("GET", "/rest/v1/zt_notes", {}, {{"apikey", "sb_publishable_wrongKey000000000000000000000000"}}).status,
        401);
    EXPECT_EQ(request("POST", "/auth/v1/token?grant_type=password", "{}", {{"apikey", "wrong"}}).status, 401);
}

} // namespace
