// A search field with a leading search symbol and a clear button that shows
// while there is text.
#pragma once

#include <QLineEdit>

namespace zumbel::platform::ui {

class SearchField : public QLineEdit {
    Q_OBJECT
public:
    explicit SearchField(QWidget *parent = nullptr);

    QAction *clearAction() const { return clear_; }

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void refresh();

    QAction *search_;
    QAction *clear_;
};

} // namespace zumbel::platform::ui
