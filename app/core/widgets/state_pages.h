// What a screen shows by the state of its data: a loading placeholder, a
// centred error text, nothing, or the content.
#pragma once

#include <QStackedWidget>

class QLabel;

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

private:
    QLabel *error_;
};

} // namespace zumbel
