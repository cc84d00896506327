// One chip: a pill with an optional symbol and a label; selectable chips show
// a check mark and the selected fill. The label shows as written, "&"
// included: it is set with setButtonText (platform/ui/mnemonic_texts.h).
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <optional>

namespace zumbel::platform::ui {

class ChipButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit ChipButton(const QString &label, QWidget *parent = nullptr);

    // Would take a lone "&" for a shortcut mark; setButtonText shows it.
    void setText(const QString &) = delete;

    // Material symbol name shown before the label.
    void setIconName(const QString &name);
    QString iconName() const { return iconName_; }
    void setShowCheckmark(bool show);
    // Overrides of the selected look (e.g. accent fill with white text).
    void setSelectedColors(std::optional<QColor> fill, std::optional<QColor> text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QFont labelFont() const;

    QString iconName_;
    bool showCheckmark_ = true;
    bool hovered_ = false;
    std::optional<QColor> selectedFill_;
    std::optional<QColor> selectedText_;
};

} // namespace zumbel::platform::ui
