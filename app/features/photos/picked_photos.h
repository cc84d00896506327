// What the image picker chose, made ready to leave the device: upright, fitted
// inside 1200 × 1200, JPEG at the picker's quality (PNG where there is
// transparency) and stripped of every metadata block but the colour profile.
#pragma once

#include "platform/state/state.h"

#include <QCoroTask>
#include <QPointer>
#include <QStringList>
#include <QWidget>

namespace zumbel {

// The prepared copies in the order chosen. A picture that cannot be read is
// not added; a message bar on `screen`'s window names it, so no chosen photo
// goes missing without a word (while the screen and the container live).
QCoro::Task<QStringList> preparePickedPhotos(QStringList files, QPointer<platform::state::ProviderContainer> container,
                                             QPointer<QWidget> screen);

} // namespace zumbel
