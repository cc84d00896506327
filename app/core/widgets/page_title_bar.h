// The title row of a full page outside the shell: a back arrow, the title,
// and room for actions at the end.
#pragma once

#include <QWidget>

class QHBoxLayout;
class QLabel;
class QToolButton;

namespace zumbel {

class PageTitleBar : public QWidget {
    Q_OBJECT
public:
    // The back arrow is named namePrefix + "Back".
    PageTitleBar(const QString &namePrefix, QWidget *parent);

    void setTitle(const QString &title);
    void addTrailing(QWidget *widget);
    QToolButton *backButton() const { return back_; }

signals:
    void backPressed();

protected:
    void changeEvent(QEvent *event) override;

private:
    void refreshIcon();

    QHBoxLayout *row_;
    QToolButton *back_;
    QLabel *title_;
};

} // namespace zumbel
