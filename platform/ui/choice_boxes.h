// A row of equal boxes, each an emoji over its label, of which at most one is
// chosen: the chosen box is tinted with its accent, bordered and its label
// bold, blending over a short animation. A tap on the chosen box clears it.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QList>
#include <QVariantAnimation>
#include <optional>

namespace zumbel::platform::ui {

struct ChoiceBoxOption {
    QString key;
    QString emoji;
    QString label;
    QColor accent; // tint and border of the chosen box
    QColor ink; // its label
};

class ChoiceBox : public QAbstractButton {
    Q_OBJECT
public:
    ChoiceBox(ChoiceBoxOption option, int animationMs, QWidget *parent = nullptr);

    const ChoiceBoxOption &option() const { return option_; }
    bool chosen() const { return chosen_; }
    void setChosen(bool chosen, bool animated);
    // 0 unchosen .. 1 chosen, between the two while the blend runs.
    double blend() const { return blend_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ChoiceBoxOption option_;
    bool chosen_ = false;
    double blend_ = 0;
    QVariantAnimation animation_;
};

class ChoiceBoxes : public QWidget {
    Q_OBJECT
public:
    explicit ChoiceBoxes(int animationMs, QWidget *parent = nullptr);

    void setOptions(const QList<ChoiceBoxOption> &options);
    std::optional<QString> selected() const { return selected_; }
    // Quietly: no selectionChanged.
    void setSelected(std::optional<QString> key);
    ChoiceBox *box(const QString &key) const;

signals:
    void selectionChanged();

private:
    void tapped(const QString &key);
    void showSelection(bool animated);

    int animationMs_;
    QList<ChoiceBox *> boxes_;
    std::optional<QString> selected_;
};

} // namespace zumbel::platform::ui
