// A floating message bar on the window host: text, an optional action, gone
// after its duration (4 s unless told otherwise).
#pragma once

#include "platform/ui/window_host.h"

#include <QFrame>
#include <QTimer>

class QLabel;
class QPushButton;

namespace zumbel::platform::ui {

class MessageBar : public QFrame {
    Q_OBJECT
public:
    MessageBar(WindowHost *host, MessageBarRequest request);

    QString text() const;
    std::chrono::milliseconds duration() const { return request_.duration; }
    QColor background() const;
    bool isFloating() const { return request_.floating; }
    // Positions the bar at the bottom centre of area.
    void placeIn(const QRect &area);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void restyle();

    MessageBarRequest request_;
    QLabel *label_;
    QPushButton *action_ = nullptr;
    QTimer timer_;
};

} // namespace zumbel::platform::ui
