// Chips laid out either wrapping over several lines or in one horizontally
// scrolling row. Base of the choice and multi-select chip groups.
#pragma once

#include <QWidget>

class QScrollArea;

namespace zumbel::platform::ui {

class ChipButton;

struct ChipOption {
    ChipOption(QString optionKey = {}, QString optionLabel = {}, QString optionIcon = {})
        : key(std::move(optionKey)), label(std::move(optionLabel)), iconName(std::move(optionIcon))
    {
    }
    QString key;
    QString label;
    QString iconName; // optional Material symbol
};

class ChipGroup : public QWidget {
    Q_OBJECT
public:
    enum class Arrangement { Wrap, ScrollRow };

    explicit ChipGroup(Arrangement arrangement = Arrangement::Wrap, QWidget *parent = nullptr);

    // Keeps the selection of keys that remain.
    void setOptions(const QList<ChipOption> &options);
    QList<ChipOption> options() const { return options_; }
    // Re-labels the chips (e.g. after a language change) without touching the selection.
    void setLabels(const QHash<QString, QString> &labels);
    ChipButton *chip(const QString &key) const;
    QList<ChipButton *> chips() const { return chips_; }
    void setShowCheckmark(bool show);
    void setSelectedColors(std::optional<QColor> fill, std::optional<QColor> text);

signals:
    void selectionChanged();

protected:
    // A tap on the chip of key; the subclass decides what it selects.
    virtual void chipTapped(const QString &key) = 0;
    // Syncs the chips' checked states to the selection.
    virtual void refreshChecks() = 0;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Arrangement arrangement_;
    QWidget *container_;
    QScrollArea *scroll_ = nullptr;
    QList<ChipOption> options_;
    QList<ChipButton *> chips_;
    bool showCheckmark_ = true;
    std::optional<QColor> selectedFill_;
    std::optional<QColor> selectedText_;
};

} // namespace zumbel::platform::ui
