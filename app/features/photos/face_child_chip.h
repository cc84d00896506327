// One tagged child under the face box editor: a check mark once boxed, the
// first name and a close mark that removes the box. Filled with the child's
// colour while active, tinted otherwise.
#pragma once

#include <QColor>
#include <QWidget>

namespace zumbel {

class FaceChildChip : public QWidget {
    Q_OBJECT
public:
    FaceChildChip(const QString &name, const QColor &color, QWidget *parent = nullptr);

    void setLook(bool active, bool boxed);
    bool isActive() const { return active_; }
    bool isBoxed() const { return boxed_; }
    QString name() const { return name_; }
    // Where the close mark is drawn (empty without a box).
    QRect closeMarkRect() const;
    QSize sizeHint() const override;

signals:
    void activated();
    void removeRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString name_;
    QColor color_;
    bool active_ = false;
    bool boxed_ = false;
};

} // namespace zumbel
