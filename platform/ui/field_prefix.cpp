/*
 * Lays a label over the left end of a line edit and moves the typed text right by the label's
 * width. setPrefix() and the event filter both lead to place(), which takes its measures from the
 * field's style, frame and font, so a change in one of these has to run it again.
 */
#include "platform/ui/field_prefix.h"

#include <QEvent>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>

namespace zumbel::platform::ui {

FieldPrefix::FieldPrefix(QLineEdit *field) : TextLabel(field), field_(field)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    field->installEventFilter(this);
}

void FieldPrefix::setPrefix(const QString &text)
{
    setText(text);
    place();
}

bool FieldPrefix::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == field_) {
        switch (event->type()) {
        case QEvent::Resize:
        case QEvent::FontChange:
        case QEvent::StyleChange:
        case QEvent::Polish:
            place();
            break;
        default:
            break;
        }
    }
    return TextLabel::eventFilter(watched, event);
}

void FieldPrefix::place()
{
    // Where the field draws its text when it has no margins of its own.
    QStyleOptionFrame frame;
    frame.initFrom(field_);
    frame.rect = field_->rect();
    frame.lineWidth = field_->hasFrame() ? field_->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, field_)
                                         : 0;
    const QRect contents = field_->style()->subElementRect(QStyle::SE_LineEditContents, &frame, field_);
    // The label takes the field's font before measuring, because fontMetrics() below reads the
    // label's own font.
    setFont(field_->font());
    const int width = fontMetrics().horizontalAdvance(text());
    // The field keeps two pixels before its text (QLineEdit's own margin).
    setGeometry(contents.left() + 2, contents.top(), width, contents.height());
    // An empty prefix has width 0 and puts the typed text back at its usual start. The call
    // replaces whatever text margins the field had.
    field_->setTextMargins(width, 0, 0, 0);
}

} // namespace zumbel::platform::ui
