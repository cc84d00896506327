/*
 * Shows an animated green start page while the signed-in state loads. The constructor builds the
 * widgets, starts one animation that drives the mascot's scale and both fades, fills in the texts
 * through render() and then starts checkAuthAfterDelay(). That coroutine waits out a fixed pause
 * and then the first load of authNotifierProvider, but it does not navigate itself. The background
 * is painted by hand beneath the child widgets.
 */
#include "app/features/auth/splash_screen.h"

#include "app/core/widgets/mascot_view.h"
#include "app/features/auth/auth_providers.h"
#include "app/l10n/locale_resolution.h"
#include "platform/core/pause.h"
#include "platform/ui/spinner.h"
#include "platform/ui/text_label.h"
#include "platform/ui/widget_action.h"
#include "shared/zumbel_fonts.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace zumbel {

namespace {
const QColor kBackground(0xA8, 0xC6, 0x9F);
constexpr int kControllerMs = 900;
} // namespace

SplashScreen::SplashScreen(platform::state::ProviderContainer &container, QWidget *parent)
    : QWidget(parent), watcher_(new platform::state::ProviderWatcher(container, this, [this] { render(); }))
{
    setObjectName(QStringLiteral("splashScreen"));
    auto *outer = new QVBoxLayout(this);
    // Mascot and texts share this one parent so that a single opacity effect can fade them
    // together.
    auto *content = new QWidget(this);
    auto *column = new QVBoxLayout(content);
    column->setAlignment(Qt::AlignCenter);
    mascot_ = new MascotView(140, content);
    title_ = new platform::ui::TextLabel(content);
    title_->setObjectName(QStringLiteral("splashTitle"));
    subtitle_ = new platform::ui::TextLabel(content);
    subtitle_->setObjectName(QStringLiteral("splashSubtitle"));
    for (QLabel *label : {title_, subtitle_})
        label->setAlignment(Qt::AlignCenter);
    // White on the splash green whatever the theme.
    const QString family = ZumbelFonts::family();
    title_->setStyleSheet(
        QStringLiteral("color: white; font-family: \"%1\"; font-size: 30px; font-weight: 700;").arg(family));
    subtitle_->setStyleSheet(
        QStringLiteral("color: white; font-family: \"%1\"; font-size: 16px; font-weight: 500;").arg(family));
    column->addWidget(mascot_, 0, Qt::AlignHCenter);
    column->addSpacing(24);
    column->addWidget(title_);
    column->addSpacing(8);
    column->addWidget(subtitle_);

    auto *ring = new platform::ui::Spinner(this, 24, 2.5);
    ring->setColor(QColor(Qt::white));
    // Equal stretches above and below centre the content in the space left over by the ring, which
    // stays 48 pixels from the bottom.
    outer->addStretch();
    outer->addWidget(content, 0, Qt::AlignCenter);
    outer->addStretch();
    outer->addWidget(ring, 0, Qt::AlignHCenter);
    outer->addSpacing(48);

    // Content and ring fade in together over the first half of the run.
    fade_ = new QGraphicsOpacityEffect(this);
    content->setGraphicsEffect(fade_);
    // A graphics effect can belong to one widget only, so the ring needs its own, kept in step by
    // the animation below.
    auto *ringFade = new QGraphicsOpacityEffect(this);
    ring->setGraphicsEffect(ringFade);

    controller_ = new QVariantAnimation(this);
    controller_->setStartValue(0.0);
    controller_->setEndValue(1.0);
    controller_->setDuration(kControllerMs);
    connect(controller_, &QVariantAnimation::valueChanged, this, [this, ringFade](const QVariant &value) {
        const qreal t = value.toReal();
        // OutElastic swings past 1 before it settles, so the mascot briefly grows beyond full size
        // and ends at 0.7 + 0.3 = 1.0.
        mascot_->setScale(0.7 + 0.3 * QEasingCurve(QEasingCurve::OutElastic).valueForProgress(t));
        // Doubling t ends the fade at half time, 450 ms. At t = 0.25 the curve gets 0.5 and gives
        // an opacity of 0.25; from t = 0.5 on, qMin holds it at 1.
        const qreal opacity = QEasingCurve(QEasingCurve::InQuad).valueForProgress(qMin(1.0, t * 2));
        fade_->setOpacity(opacity);
        ringFade->setOpacity(opacity);
    });
    mascot_->setScale(0.7);
    fade_->setOpacity(0);
    ringFade->setOpacity(0);
    controller_->start();

    // Must come after the labels are created, since render() writes to them.
    render();
    checkAuthAfterDelay(container);
}

void SplashScreen::render()
{
    const auto texts = watcher_->watch(appLocalizationsProvider);
    title_->setText(texts->text(QStringLiteral("appTitle")));
    subtitle_->setText(texts->text(QStringLiteral("splashSubtitle")));
}

// Runs up to the pause during the constructor and resumes later from the event loop. After the
// pause it uses only action, because the screen may have been destroyed in the meantime.
QCoro::Task<void> SplashScreen::checkAuthAfterDelay(platform::state::ProviderContainer &container)
{
    platform::ui::WidgetAction action(this, container);
    // Twice the length of the animation, so the finished picture stands for another 900 ms.
    auto pause = platform::core::pauseFor(std::chrono::milliseconds(1800));
    co_await std::move(pause);
    if (!action.widget())
        co_return;
    try {
        auto firstLoad = action.container()->future(authNotifierProvider);
        co_await std::move(firstLoad);
    } catch (...) {
        // The router acts on the state; nothing to do with the result here.
    }
}

void SplashScreen::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), kBackground);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 38));
    // Sizes follow the longer side. At 400 x 800, big is 360: the upper circle has radius 216
    // around (310, 72), the lower one radius 180 around (72, 746), and both are cut off by the
    // window's edges.
    const qreal big = qMax(width(), height()) * 0.45;
    painter.drawEllipse(QPointF(width() - big * 0.25, big * 0.2), big * 0.6, big * 0.6);
    painter.drawEllipse(QPointF(big * 0.2, height() - big * 0.15), big * 0.5, big * 0.5);
}

} // namespace zumbel

#include "moc_splash_screen.cpp"
