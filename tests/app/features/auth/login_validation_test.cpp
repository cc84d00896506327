/*
 * Checks the field rules of the login and sign-up forms and the rewriting of invite codes, with no
 * backend. A field rule takes the text and returns a message key, or nothing if the text passes.
 * The formatter is tested first as a plain function from typed to shown text, then attached to a
 * line edit that receives key presses.
 */
#include "app/features/auth/login_validation.h"
#include "app/features/auth/sign_up_invite_code_formatter.h"

#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

using namespace zumbel;

TEST(LoginValidation, FieldChecksInOrder)
{
    using Check = std::optional<QString> (*)(const QString &);
    struct Case {
        const char *what;
        Check check;
        QString text;
        const char *key; // "" passes
    };
    // Passwords count blanks: "abcdefg " is seven letters and a blank, so it reaches eight and
    // passes. Codes do not count dashes: "AB-CD-EF-G" has ten characters but only seven letters,
    // so it fails.
    const Case cases[] = {
        {"e-mail empty", &emailFieldError, "", "required"},
        {"e-mail blanks only", &emailFieldError, "   ", "required"},
        {"e-mail without @", &emailFieldError, "anna.school.co.za", "enterValidEmail"},
        {"e-mail with @ passes", &emailFieldError, " anna@school ", ""},
        {"sign-in password empty", &signInPasswordError, "", "required"},
        {"sign-in password of blanks is not empty", &signInPasswordError, "      ", ""},
        {"sign-in password of 5", &signInPasswordError, "abcde", "tooShort"},
        {"sign-in password of exactly 6", &signInPasswordError, "abcdef", ""},
        {"sign-up password empty", &signUpPasswordError, "", "required"},
        {"sign-up password of 7 (sign-in would pass)", &signUpPasswordError, "abcdefg", "atLeast8Characters"},
        {"sign-up password of 7 and a blank", &signUpPasswordError, "abcdefg ", ""},
        {"name blanks only", &requiredFieldError, "  ", "required"},
        {"name", &requiredFieldError, "Anna", ""},
        {"code empty", &inviteCodeError, "", "enterInviteCode"},
        {"code of 7", &inviteCodeError, "ABCD-EFG", "inviteCodeFormat"},
        {"code of 8 with its dash", &inviteCodeError, "ABCD-EFGH", ""},
        {"dashes do not count", &inviteCodeError, "AB-CD-EF-G", "inviteCodeFormat"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.check(c.text).value_or(QString()), QString(c.key)) << c.what;
}

TEST(InviteCodeFormatter, RewritesEveryEdit)
{
    struct Case {
        const char *what;
        QString typed;
        const char *shown;
    };
    // Only ASCII letters and digits stay, in upper case and at most eight, and the dash appears
    // once there is a fifth. "äb.c_1é2!" keeps b, c, 1 and 2, which gives "BC12" without a dash.
    const Case cases[] = {
        {"four letters", "abcd", "ABCD"},
        {"a fifth letter adds the dash", "abcde", "ABCD-E"},
        {"deleting the fifth drops the dash", "ABCD-", "ABCD"},
        {"blanks and punctuation go", "ab12 cd34ef", "AB12-CD34"},
        {"a pasted 12-character code keeps 8", "wxyz-1234-5678", "WXYZ-1234"},
        {"only ASCII letters and digits", "äb.c_1é2!", "BC12"},
        {"empty", "", ""},
        {"full code unchanged", "ABCD-EFGH", "ABCD-EFGH"},
    };
    for (const auto &c : cases) {
        // The old text and both caret positions have nothing to do with the expected result, which
        // must depend on the typed text alone and put the caret at its end.
        const auto value = InviteCodeFormatter::formatEditUpdate({"ANYTHING", 3}, {c.typed, 1});
        EXPECT_EQ(value.text, QString(c.shown)) << c.what;
        EXPECT_EQ(value.caret, value.text.size()) << c.what;
    }
}

TEST(InviteCodeFormatter, FieldFollowsTypingAndMovesTheCaretToTheEnd)
{
    QLineEdit field;
    InviteCodeFormatter::attach(&field);
    field.show();
    QTest::keyClicks(&field, "abcd");
    EXPECT_EQ(field.text(), "ABCD");
    QTest::keyClicks(&field, "e");
    EXPECT_EQ(field.text(), "ABCD-E");
    // Backspace takes the E from "ABCD-E" and leaves "ABCD-"; the formatter then drops the dash,
    // as no fifth character follows it.
    QTest::keyClick(&field, Qt::Key_Backspace);
    EXPECT_EQ(field.text(), "ABCD");
    QTest::keyClicks(&field, "efgh");
    // An edit in the middle moves the caret to the end.
    field.setCursorPosition(2);
    // The field holds "ABCD-EFGH". A z at position 2 makes nine letters, ABZCDEFGH; the first
    // eight are kept, so the H falls off and the dash moves to give "ABZC-DEFG".
    QTest::keyClicks(&field, "z");
    EXPECT_EQ(field.text(), "ABZC-DEFG");
    EXPECT_EQ(field.cursorPosition(), 9);
    EXPECT_FALSE(field.hasSelectedText());
}
