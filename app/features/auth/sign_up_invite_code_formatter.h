// The input rule of the invite-code field: ASCII letters and digits only, in
// capitals, at most eight, with a dash after the fourth; the caret goes to the
// end after every edit.
#pragma once

#include <QString>

class QLineEdit;

namespace zumbel {

class InviteCodeFormatter {
public:
    struct Value {
        QString text;
        int caret = 0; // nothing selected

        bool operator==(const Value &) const = default;
    };

    // The previous value is not consulted: every edit is rewritten from the new text.
    static Value formatEditUpdate(const Value &previous, const Value &next);

    // Applies the rule to every user edit of field (typing, pasting, deleting).
    static void attach(QLineEdit *field);
};

} // namespace zumbel
