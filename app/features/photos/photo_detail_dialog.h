// A gallery photo opened large on a transparent panel 16 pixels from the
// window's edges: a round close button, the whole image (at most 60 % of the
// window's height) and a dark box with the caption and the time.
#pragma once

#include "platform/ui/modal_entry.h"

#include <QImage>
#include <QJsonObject>

class QLabel;

namespace zumbel {

class PhotoDetailDialog : public platform::ui::ModalEntry {
    Q_OBJECT
public:
    PhotoDetailDialog(platform::ui::WindowHost *host, const QJsonObject &row, QImage image);

    // "taken_at" in local time as "d MMM, HH:mm".
    static QString takenAtText(const QJsonObject &row);

protected:
    QRect panelGeometry() const override;
    void layoutPanel() override;

private:
    QWidget *panel_;
    QLabel *picture_;
    QImage image_;
};

} // namespace zumbel
