/*
 * Builds a panel with a title, a body and a row of buttons, and centres it in the modal entry that
 * covers the host. ModalEntry calls layoutPanel() on opening and resizing, and uses
 * panelGeometry() to tell clicks on the panel from clicks beside it. Kit buttons keep the function
 * that yields their label, so a change of the host's texts can label them anew and fit the panel
 * again.
 */
#include "platform/ui/modal_dialog.h"

#include "platform/ui/mnemonic_texts.h"
#include "platform/ui/text_label.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace zumbel::platform::ui {

namespace {

class DialogPanel : public QFrame {
public:
    explicit DialogPanel(QWidget *parent) : QFrame(parent) { setObjectName(QStringLiteral("dialogPanel")); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // Looked up at each paint, so a repaint picks up a changed palette.
        p.setBrush(KitColors::of(this).card);
        p.drawRoundedRect(QRectF(rect()), 28, 28);
    }
};

} // namespace

void styleAction(QPushButton *button, ActionStyle style, std::optional<QColor> color)
{
    // Indexed by the value of ActionStyle, so the names must stay in the order of the enumerators,
    // with one for each.
    static const char *const names[] = {"text", "filled", "outlined", "destructive"};
    button->setProperty("variant", QString::fromLatin1(names[int(style)]));
    button->setCursor(Qt::PointingHandCursor);
    if (color) {
        const QString c = color->name(QColor::HexArgb);
        if (style == ActionStyle::Filled || style == ActionStyle::Destructive)
            button->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: white; }").arg(c));
        else
            button->setStyleSheet(QStringLiteral("QPushButton { color: %1; }").arg(c));
    }
}

// title_ is created inside panel_, which relies on panel_ being declared, and so initialised,
// first.
ModalDialog::ModalDialog(WindowHost *host, const QString &title)
    : ModalEntry(host), panel_(new DialogPanel(this)), title_(new TextLabel(panel_))
{
    setObjectName(QStringLiteral("modalDialog"));
    auto *layout = new QVBoxLayout(panel_);
    layout->setContentsMargins(24, 24, 24, 20);
    layout->setSpacing(16);
    title_->setObjectName(QStringLiteral("dialogTitle"));
    title_->setProperty("textRole", QStringLiteral("headlineSmall"));
    title_->setWordWrap(true);
    layout->addWidget(title_);
    setTitle(title);
    body_ = new QVBoxLayout;
    body_->setSpacing(12);
    layout->addLayout(body_, 1);
    actions_ = new QHBoxLayout;
    actions_->setSpacing(8);
    // The stretch comes before the buttons and pushes them to the right, in the order in which
    // they are added.
    actions_->addStretch(1);
    layout->addLayout(actions_);
    if (host)
        connect(host, &WindowHost::textsChanged, this, &ModalDialog::relabel);
}

void ModalDialog::setTitle(const QString &title)
{
    title_->setText(title);
    // A hidden title takes no room in the layout, so a dialog without one starts with its body.
    title_->setVisible(!title.isEmpty());
}

QLabel *ModalDialog::addMessage(const QString &text)
{
    auto *label = new TextLabel(text, panel_);
    label->setObjectName(QStringLiteral("dialogMessage"));
    label->setProperty("textRole", QStringLiteral("bodyMedium"));
    label->setWordWrap(true);
    body_->addWidget(label);
    return label;
}

QPushButton *ModalDialog::addAction(const QString &label, ActionStyle style, std::function<void()> onPressed,
                                    std::optional<QColor> color)
{
    auto *button = new QPushButton(panel_);
    setButtonText(button, label);
    styleAction(button, style, color);
    // A click does no more than run the callback. It does not close the dialog, so a callback that
    // should end it has to call closeWith() or dismiss(). An empty callback is allowed.
    connect(button, &QPushButton::clicked, this, [onPressed = std::move(onPressed)] {
        if (onPressed)
            onPressed();
    });
    actions_->addWidget(button);
    return button;
}

QPushButton *ModalDialog::addKitAction(std::function<QString(const KitTexts &)> label, ActionStyle style,
                                       std::function<void()> onPressed)
{
    // Without a host the label comes from the English defaults of KitTexts. The function is called
    // here before it is moved into kitLabels_ below.
    auto *button = addAction(label(host() ? host()->texts() : KitTexts()), style, std::move(onPressed));
    kitLabels_.emplace_back(button, std::move(label));
    return button;
}

void ModalDialog::relabel()
{
    if (!host())
        return;
    // The button is held in a QPointer, so one deleted in the meantime reads as null and is
    // skipped.
    for (auto &[button, label] : kitLabels_)
        if (button)
            setButtonText(button, label(host()->texts()));
    // New words can change the width or height the panel wants.
    layoutPanel();
}

QRect ModalDialog::panelGeometry() const
{
    const int maxWidth = qMin(560, width() - 48);
    // The width follows the content between 280 and 560, with 24 pixels free at each side. In a
    // window 300 wide maxWidth is 252, and the lower bound drops to 252 as well, because qBound()
    // needs its minimum not to exceed its maximum.
    const int width = qBound(qMin(280, maxWidth), panel_->sizeHint().width(), maxWidth);
    // Wrapped text grows taller as the panel gets narrower, so the height is asked for at the
    // width just chosen.
    const int wanted = panel_->layout()->hasHeightForWidth() ? panel_->layout()->totalHeightForWidth(width)
                                                             : panel_->sizeHint().height();
    // Capped to keep 24 pixels free above and below: in a window 600 high the panel gets 552 at
    // most, even if its content wants more.
    const int height = qMin(wanted, this->height() - 48);
    return QRect((this->width() - width) / 2, (this->height() - height) / 2, width, height);
}

void ModalDialog::layoutPanel()
{
    panel_->setGeometry(panelGeometry());
}

} // namespace zumbel::platform::ui

#include "moc_modal_dialog.cpp"
