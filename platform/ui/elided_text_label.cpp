#include "platform/ui/elided_text_label.h"

#include <QEvent>

namespace zumbel::platform::ui {

QString plainToolTip(const QString &text)
{
    if (text.isEmpty())
        return {};
    // Normal white space, so that a long message wraps in its tooltip.
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

void setPlainToolTip(QWidget *widget, const QString &text)
{
    widget->setToolTip(plainToolTip(text));
}

ElidedTextLabel::ElidedTextLabel(QWidget *parent) : TextLabel(parent) { }

void ElidedTextLabel::setFullText(const QString &text, int width)
{
    fullText_ = text;
    width_ = width;
    set_ = true;
    setToolTip(plainToolTip(text));
    elide();
}

// Following its width, the label asks for what the whole line needs and takes
// less without complaint, so the cut text never feeds back into its width.
QSize ElidedTextLabel::sizeHint() const
{
    QSize hint = TextLabel::sizeHint();
    if (followsWidth())
        hint.rwidth() += fontMetrics().horizontalAdvance(line()) - fontMetrics().horizontalAdvance(text());
    return hint;
}

QSize ElidedTextLabel::minimumSizeHint() const
{
    QSize hint = TextLabel::minimumSizeHint();
    if (followsWidth())
        hint.setWidth(0);
    return hint;
}

void ElidedTextLabel::resizeEvent(QResizeEvent *event)
{
    TextLabel::resizeEvent(event);
    if (followsWidth())
        elide();
}

void ElidedTextLabel::changeEvent(QEvent *event)
{
    TextLabel::changeEvent(event);
    if (set_ && (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange))
        elide();
}

QString ElidedTextLabel::line() const
{
    return QString(fullText_).replace(u'\n', u' ');
}

void ElidedTextLabel::elide()
{
    const int room = width_ > 0 ? width_ : contentsRect().width();
    setText(fontMetrics().elidedText(line(), Qt::ElideRight, room));
}

} // namespace zumbel::platform::ui
