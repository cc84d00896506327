// The pieces the sign-in and sign-up pages share: the scrolling frame with a
// centred column, the head (mascot, title, subtitle), and the text buttons
// with the prompt line under the form.
#pragma once

#include <QMargins>
#include <QString>

class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace zumbel {

struct AuthPageFrame {
    QWidget *page;
    QVBoxLayout *column;
};

// A frameless scrolling area added to outer; its page is centred and at most maxWidth wide.
AuthPageFrame addAuthPageFrame(QVBoxLayout *outer, QWidget *screen, int maxWidth, const QMargins &margins);

struct AuthPageHead {
    QLabel *title;
    QLabel *subtitle;
};

AuthPageHead addAuthPageHead(QVBoxLayout *column, QWidget *page, int mascotSize, int mascotGap,
                             const QString &titleName, const QString &titleRole, int gapAfter);

QPushButton *authLinkButton(const QString &name, QWidget *parent);

struct AuthPageLink {
    QLabel *prompt;
    QPushButton *link;
};

// A centred line: a prompt and the text button linkName after it.
AuthPageLink addAuthPageLink(QVBoxLayout *column, QWidget *page, const QString &linkName);

} // namespace zumbel
