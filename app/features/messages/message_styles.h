// What the message screens draw alike: their brand and error colours, colours
// as style-sheet text, and the body that follows an asynchronous list.
#pragma once

#include <QColor>
#include <QString>

class QWidget;

namespace zumbel {

namespace platform::ui {
class AsyncView;
}

namespace message_styles {

inline const QColor kErrorRed{0xE7, 0x9A, 0x9A};

inline QString css(const QColor &color)
{
    return color.name(QColor::HexArgb);
}

// Loading: a brand-green ring in the centre; a failure: its text in error red.
platform::ui::AsyncView *listBody(const QString &name, QWidget *parent);

} // namespace message_styles

} // namespace zumbel
