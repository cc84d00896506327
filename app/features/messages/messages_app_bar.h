// The bar at the top of the message screens: an optional back button, a bold
// title with an optional status line under it, and room for actions.
#pragma once

#include <QFrame>

class QHBoxLayout;
class QLabel;
class QToolButton;

namespace zumbel {

class MessagesAppBar : public QFrame {
    Q_OBJECT
public:
    explicit MessagesAppBar(bool withBack, QWidget *parent = nullptr);

    QLabel *title() const { return title_; }
    // Hidden until it has a text.
    QLabel *status() const { return status_; }
    QToolButton *back() const { return back_; }
    void addAction(QWidget *action);

signals:
    void backPressed();

protected:
    void changeEvent(QEvent *event) override;

private:
    void restyle();

    QToolButton *back_ = nullptr;
    QLabel *title_;
    QLabel *status_;
    QHBoxLayout *row_;
};

} // namespace zumbel
