// The main window's host: a content slot the router renders into, one stack
// of sheets and dialogs over it (each with its scrim), and the message-bar
// layer on top, so a bar shown as a sheet closes or a screen pops survives.
#pragma once

#include "platform/ui/kit_colors.h"
#include "platform/ui/kit_texts.h"

#include <QPointer>
#include <QWidget>
#include <chrono>

namespace zumbel::platform::ui {

class ModalEntry;
class MessageBar;

struct MessageBarRequest {
    MessageBarRequest(QString barText = {}, std::chrono::milliseconds shownFor = std::chrono::milliseconds(4000))
        : text(std::move(barText)), duration(shownFor)
    {
    }
    QString text;
    std::chrono::milliseconds duration;
    std::optional<QColor> background; // default: the theme's message-bar colour
    std::optional<QColor> foreground;
    QString actionLabel; // with onAction: a text button at the end
    std::function<void()> onAction;
    // False: a fixed bar across the whole bottom edge, square-cornered.
    bool floating = true;
};

class WindowHost : public QWidget {
    Q_OBJECT
public:
    explicit WindowHost(QWidget *parent = nullptr);
    ~WindowHost() override;

    // The host that widget lives in; for a widget not (yet) inside one, the
    // application's first host. Null when there is none at all.
    static WindowHost *of(const QWidget *widget);

    // Replaces the content; the previous content is deleted.
    void setContent(QWidget *content);
    QWidget *content() const { return content_; }

    // The open sheets and dialogs, bottom first.
    QList<ModalEntry *> modals() const;
    int modalCount() const { return int(modals_.size()); }
    ModalEntry *topModal() const;
    // Dismisses every open sheet and dialog, topmost first.
    void dismissAllModals();

    // Shows a floating bar, replacing the one shown.
    MessageBar *showMessage(MessageBarRequest request);
    MessageBar *currentMessage() const;
    void hideMessage();

    const KitTexts &texts() const { return texts_; }
    void setTexts(const KitTexts &texts);
    KitColors colors() const { return KitColors::of(this); }

signals:
    void textsChanged();
    void modalsChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    friend class ModalEntry;
    void attach(ModalEntry *entry);
    void detach(ModalEntry *entry);
    void layoutChildren();
    void raiseMessage();

    QPointer<QWidget> content_;
    QList<QPointer<ModalEntry>> modals_;
    QPointer<MessageBar> message_;
    KitTexts texts_;
};

} // namespace zumbel::platform::ui
