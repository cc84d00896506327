// A fixed text inside a line edit's frame, before what is typed: the "R " of
// an amount. Typed text starts after it; a click on it goes to the field.
#pragma once

#include "platform/ui/text_label.h"

class QLineEdit;

namespace zumbel::platform::ui {

class FieldPrefix : public TextLabel {
public:
    // Owned by field.
    explicit FieldPrefix(QLineEdit *field);

    void setPrefix(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();

    QLineEdit *field_;
};

} // namespace zumbel::platform::ui
