// One line of stored text cut to fit, with the whole text in its tooltip. The
// label and the tooltip are both plain text: a tooltip is a rich-text label of
// its own, which would draw a message that looks like markup (and load the
// images it names) unless it is escaped first.
#pragma once

#include "platform/ui/text_label.h"

namespace zumbel::platform::ui {

// Text we did not write, made safe for a tooltip: escaped so that it shows as
// written. Empty stays empty (no tooltip).
QString plainToolTip(const QString &text);
// widget->setToolTip for such text.
void setPlainToolTip(QWidget *widget, const QString &text);

class ElidedTextLabel : public TextLabel {
public:
    explicit ElidedTextLabel(QWidget *parent = nullptr);

    // Shows text on one line, cut with "…" to width pixels, and the whole of
    // it as the tooltip. With width 0 it follows the label's own width, and
    // the label then asks its layout for no width of its own.
    void setFullText(const QString &text, int width = 0);
    const QString &fullText() const { return fullText_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    bool followsWidth() const { return set_ && width_ == 0; }
    QString line() const;
    void elide();

    QString fullText_;
    int width_ = 0;
    bool set_ = false;
};

} // namespace zumbel::platform::ui
