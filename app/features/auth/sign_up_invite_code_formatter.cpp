/*
 * Rebuilds an invite code from whatever the field holds after an edit: "abcd 12345" becomes
 * "ABCD-1234" with the caret at 9.
 */
#include "app/features/auth/sign_up_invite_code_formatter.h"

#include <QLineEdit>

namespace zumbel {

InviteCodeFormatter::Value InviteCodeFormatter::formatEditUpdate(const Value &, const Value &next)
{
    QString code;
    for (const QChar c : next.text) {
        const char16_t u = c.unicode();
        if ((u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9'))
            code.append(c.toUpper());
        if (code.size() == 8)
            break;
    }
    // Above four, not from four on: otherwise deleting the dash of "ABCD-" would put it straight
    // back.
    if (code.size() > 4)
        code.insert(4, QLatin1Char('-'));
    return Value{code, int(code.size())};
}

void InviteCodeFormatter::attach(QLineEdit *field)
{
    // textEdited fires for the user's edits only, so the rewrite below does not recurse.
    QObject::connect(field, &QLineEdit::textEdited, field, [field](const QString &text) {
        const Value shown = formatEditUpdate(Value{}, Value{text, field->cursorPosition()});
        // setText clears the undo history, so an unchanged text is left alone.
        if (shown.text != text)
            field->setText(shown.text);
        field->setCursorPosition(shown.caret);
    });
}

} // namespace zumbel
