/*
 * The format is fixed before any text arrives, through QLabel because TextLabel deletes its own
 * setTextFormat.
 */
#include "platform/ui/text_label.h"

namespace zumbel::platform::ui {

TextLabel::TextLabel(QWidget *parent) : QLabel(parent)
{
    QLabel::setTextFormat(Qt::PlainText);
}

TextLabel::TextLabel(const QString &text, QWidget *parent) : QLabel(parent)
{
    QLabel::setTextFormat(Qt::PlainText);
    setText(text);
}

} // namespace zumbel::platform::ui
