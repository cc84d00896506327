#include "app/features/photos/photo_detail_dialog.h"

#include "platform/core/date_time.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/window_host.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QToolButton>
#include <QVBoxLayout>

namespace zumbel {

PhotoDetailDialog::PhotoDetailDialog(platform::ui::WindowHost *host, const QJsonObject &row, const QImage &image)
    : ModalDialog(host)
{
    setObjectName(QStringLiteral("photoDetailDialog"));
    panel()->setStyleSheet(QStringLiteral("QFrame { background: transparent; border: none; }"));
    titleLabel()->hide();
    auto *close = new QToolButton(panel());
    close->setObjectName(QStringLiteral("photoDetailClose"));
    close->setIcon(platform::ui::KitIcons::icon(QStringLiteral("close"), 22, Qt::white));
    close->setIconSize(QSize(22, 22));
    close->setFixedSize(40, 40);
    close->setStyleSheet(QStringLiteral("QToolButton { background: rgba(0,0,0,0.7); border-radius: 20px; }"));
    close->setCursor(Qt::PointingHandCursor);
    auto *closeRow = new QHBoxLayout;
    closeRow->addStretch();
    closeRow->addWidget(close);
    bodyLayout()->addLayout(closeRow);

    const int maxHeight = int((host ? host->height() : 800) * 0.6);
    const int maxWidth = (host ? host->width() : 600) - 64;
    auto *picture = new QLabel(panel());
    picture->setObjectName(QStringLiteral("photoDetailImage"));
    picture->setAlignment(Qt::AlignCenter);
    if (!image.isNull())
        picture->setPixmap(QPixmap::fromImage(image.scaled(QSize(std::max(maxWidth, 100), std::max(maxHeight, 100)),
                                                           Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    bodyLayout()->addWidget(picture);

    auto *info = new QFrame(panel());
    info->setObjectName(QStringLiteral("photoDetailInfo"));
    info->setStyleSheet(QStringLiteral("QFrame#photoDetailInfo { background: rgba(0,0,0,0.75); border-radius: 12px; }"
                                       " QLabel { color: white; }"));
    auto *infoColumn = new QVBoxLayout(info);
    infoColumn->setContentsMargins(14, 10, 14, 10);
    const QString caption = row.value(QStringLiteral("caption")).toString();
    if (!caption.isEmpty()) {
        auto *captionLabel = new QLabel(caption, info);
        captionLabel->setObjectName(QStringLiteral("photoDetailCaption"));
        captionLabel->setWordWrap(true);
        infoColumn->addWidget(captionLabel);
    }
    auto *time = new QLabel(takenAtText(row), info);
    time->setObjectName(QStringLiteral("photoDetailTime"));
    time->setStyleSheet(QStringLiteral("color: rgba(255,255,255,0.7);"));
    infoColumn->addWidget(time);
    bodyLayout()->addWidget(info);
    connect(close, &QToolButton::clicked, this, [this] { dismiss(); });
}

QString PhotoDetailDialog::takenAtText(const QJsonObject &row)
{
    const QDateTime taken = platform::core::parseInstant(row.value(QStringLiteral("taken_at")).toString());
    if (!taken.isValid())
        return {};
    return QLocale(QLocale::English, QLocale::UnitedStates)
        .toString(taken.toLocalTime(), QStringLiteral("d MMM, HH:mm"));
}

} // namespace zumbel
