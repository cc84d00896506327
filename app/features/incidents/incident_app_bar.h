// The title row of the incident screens pushed over the shell: a back
// button and the title.
#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class QToolButton;

namespace zumbel {

class IncidentAppBar : public QWidget {
    Q_OBJECT
public:
    explicit IncidentAppBar(QWidget *parent = nullptr);
    void setTitle(const QString &title);
    QString title() const;

signals:
    void backPressed();

protected:
    void changeEvent(QEvent *event) override;

private:
    void restyle();
    QToolButton *back_;
    QLabel *title_;
};

// Places a floating button at the bottom right corner of its screen, sized to its text.
void placeFloatingButton(QPushButton *button);

} // namespace zumbel
