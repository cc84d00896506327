// The child log editor's header: drag bar, the child's avatar, name and age
// with an allergy badge, and the Prev / Next row of a class of several.
#pragma once

#include "app/data/models/child.h"

#include <QPushButton>
#include <QWidget>
#include <functional>

class QLabel;

namespace zumbel {

namespace platform::ui {
class Spinner;
}

// Prev or Next: accent green with an action, greyed and inert without one.
class ChildLogNavButton : public QPushButton {
    Q_OBJECT
public:
    ChildLogNavButton(const QString &iconName, bool iconFirst, QWidget *parent = nullptr);
    void setLabel(const QString &label);
    void setAction(std::function<void()> onTap);
    bool hasAction() const { return bool(onTap_); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString iconName_;
    bool iconFirst_;
    std::function<void()> onTap_;
};

class ChildLogSheetHandle : public QWidget {
    Q_OBJECT
public:
    ChildLogSheetHandle(const Child &child, std::function<void()> onPrev, std::function<void()> onNext, int position,
                        int count, QWidget *parent = nullptr);
    void setSaving(bool saving);
    void retext();

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void restyle();

    std::function<void()> onPrev_;
    std::function<void()> onNext_;
    int position_;
    int count_;
    Child child_;
    QLabel *name_;
    QLabel *age_;
    QLabel *allergy_ = nullptr;
    QWidget *navRow_ = nullptr;
    ChildLogNavButton *prev_ = nullptr;
    ChildLogNavButton *next_ = nullptr;
    QLabel *positionLabel_ = nullptr;
    platform::ui::Spinner *spinner_ = nullptr;
    bool saving_ = false;
};

} // namespace zumbel
