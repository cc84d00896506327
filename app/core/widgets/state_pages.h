// What a screen shows by the state of its data: a loading placeholder, a
// centred error text, nothing, or the content.
#pragma once

#include <QStackedWidget>

class QLabel;
class QPushButton;

namespace zumbel {

class StatePages : public QStackedWidget {
    Q_OBJECT
public:
    // Takes the loading placeholder; the error label is named errorName.
    StatePages(QWidget *loading, const QString &errorName, QWidget *parent);

    void setContent(QWidget *content);
    void showLoading() { setCurrentIndex(0); }
    void showError(const QString &text);
    void showBlank() { setCurrentIndex(2); }
    void showContent() { setCurrentIndex(3); }

    // A button under the error text, hidden until a screen gives it a text
    // and connects it (named errorName + "Retry").
    QPushButton *retryButton() const { return retry_; }

private:
    QLabel *error_;
    QPushButton *retry_;
};

} // namespace zumbel
