// A label for text that is not a fixed string of ours: a name, a note, a
// message, anything stored or typed. It always shows its text as plain text;
// QLabel would otherwise take text that looks like markup for HTML.
#pragma once

#include <QLabel>

namespace zumbel::platform::ui {

class TextLabel : public QLabel {
public:
    explicit TextLabel(QWidget *parent = nullptr);
    explicit TextLabel(const QString &text, QWidget *parent = nullptr);

    // The format is fixed; a screen that wants markup builds a QLabel with an
    // explicit rich format and escapes what it did not write.
    void setTextFormat(Qt::TextFormat) = delete;
};

} // namespace zumbel::platform::ui
