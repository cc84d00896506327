// The head the sign-in and sign-up pages share: the mascot, a centred title
// and a subtitle, added to a page's column.
#pragma once

#include <QString>

class QLabel;
class QVBoxLayout;
class QWidget;

namespace zumbel {

struct AuthPageHead {
    QLabel *title;
    QLabel *subtitle;
};

AuthPageHead addAuthPageHead(QVBoxLayout *column, QWidget *page, int mascotSize, int mascotGap,
                             const QString &titleName, const QString &titleRole, int gapAfter);

} // namespace zumbel
