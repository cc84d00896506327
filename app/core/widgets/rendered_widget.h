// A screen or sheet that draws itself from its providers in one render():
// drawn again once shown (the router and the sheets build it outside any
// themed window) and when the theme changes.
#pragma once

#include <QWidget>

namespace zumbel {

class RenderedWidget : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

protected:
    virtual void render() = 0;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
};

} // namespace zumbel
