// A centred modal dialog: title, body and a row of actions. The kit's own
// button words (Cancel, OK) follow the host's texts while the dialog is open.
#pragma once

#include "platform/ui/modal_entry.h"

#include <functional>

class QFrame;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QHBoxLayout;

namespace zumbel::platform::ui {

enum class ActionStyle { Text, Filled, Outlined, Destructive };

class ModalDialog : public ModalEntry {
    Q_OBJECT
public:
    explicit ModalDialog(WindowHost *host, const QString &title = {});

    void setTitle(const QString &title);
    QLabel *titleLabel() const { return title_; }
    // A text paragraph in the body.
    QLabel *addMessage(const QString &text);
    // Custom content goes here.
    QVBoxLayout *bodyLayout() const { return body_; }
    QFrame *panel() const { return panel_; }

    // A button with a fixed label; color overrides the style's fill (filled,
    // destructive) or text colour (text, outlined).
    QPushButton *addAction(const QString &label, ActionStyle style, std::function<void()> onPressed,
                           std::optional<QColor> color = std::nullopt);
    // A button labelled from the host's texts, re-labelled when they change.
    QPushButton *addKitAction(std::function<QString(const KitTexts &)> label, ActionStyle style,
                              std::function<void()> onPressed);

protected:
    QRect panelGeometry() const override;
    void layoutPanel() override;

private:
    void relabel();

    QFrame *panel_;
    QLabel *title_;
    QVBoxLayout *body_;
    QHBoxLayout *actions_;
    std::vector<std::pair<QPointer<QPushButton>, std::function<QString(const KitTexts &)>>> kitLabels_;
};

// Styles a button as one of the kit's action styles.
void styleAction(QPushButton *button, ActionStyle style, std::optional<QColor> color = std::nullopt);

} // namespace zumbel::platform::ui
