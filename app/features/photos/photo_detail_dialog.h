// A gallery photo opened large: a round close button, the whole image (at most
// 60 % of the window's height) and a dark box with the caption and the time.
#pragma once

#include "platform/ui/modal_dialog.h"

#include <QJsonObject>

namespace zumbel {

class PhotoDetailDialog : public platform::ui::ModalDialog {
    Q_OBJECT
public:
    PhotoDetailDialog(platform::ui::WindowHost *host, const QJsonObject &row, const QImage &image);

    // "taken_at" in local time as "d MMM, HH:mm".
    static QString takenAtText(const QJsonObject &row);
};

} // namespace zumbel
