// The title row of the incident screens pushed over the shell: a back
// button and the title.
#pragma once

#include <QWidget>

class QLabel;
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

} // namespace zumbel
