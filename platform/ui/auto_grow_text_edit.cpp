/*
 * Keeps a plain-text field exactly as high as its lines need, within a line range. Text, size,
 * font, style and range changes all lead to fit, which takes the clamped count from visibleLines
 * and fixes the height.
 */
#include "platform/ui/auto_grow_text_edit.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QScrollBar>
#include <QTextBlock>

namespace zumbel::platform::ui {

AutoGrowTextEdit::AutoGrowTextEdit(QWidget *parent, int minLines, int maxLines)
    : QPlainTextEdit(parent), minLines_(minLines), maxLines_(maxLines)
{
    setObjectName(QStringLiteral("autoGrowText"));
    setTabChangesFocus(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QPlainTextEdit::textChanged, this, &AutoGrowTextEdit::fit);
    fit();
}

void AutoGrowTextEdit::setLineRange(int minLines, int maxLines)
{
    // The lower bound wins over the upper: a range of 4 to 2 becomes 4 to 4.
    minLines_ = qMax(1, minLines);
    maxLines_ = qMax(minLines_, maxLines);
    fit();
}

int AutoGrowTextEdit::visibleLines() const
{
    // The plain-text layout measures its height in lines.
    const int lines = int(document()->documentLayout()->documentSize().height());
    // With a range of 1 to 6, 9 lines of text count as 6.
    return qBound(minLines_, qMax(1, lines), maxLines_);
}

void AutoGrowTextEdit::fit()
{
    const int lines = visibleLines();
    const QMargins m = contentsMargins();
    const int frame = frameWidth() * 2;
    const qreal docMargin = document()->documentMargin() * 2;
    // Three lines spaced 16 apart with a document margin of 4 give 48 + 8, then margins, frame and
    // 2 spare pixels are added.
    const int h = int(lines * fontMetrics().lineSpacing() + docMargin) + m.top() + m.bottom() + frame + 2;
    setFixedHeight(h);
    const int all = int(document()->documentLayout()->documentSize().height());
    // Uses the unclamped line count, since the clamped one can't exceed maxLines_.
    setVerticalScrollBarPolicy(all > maxLines_ ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

void AutoGrowTextEdit::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    // A new width can wrap the text differently. Fixing the height may cause another resize, which
    // settles once the height stays the same.
    fit();
}

void AutoGrowTextEdit::changeEvent(QEvent *event)
{
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        fit();
}

} // namespace zumbel::platform::ui

#include "moc_auto_grow_text_edit.cpp"
