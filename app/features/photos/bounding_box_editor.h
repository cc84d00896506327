// The face box editor, a full-screen page: one box around the face of each
// tagged child on the photo. It closes with the boxes (process), an empty map
// (skip, confirmed) or no answer (closed).
#pragma once

#include "app/features/photos/face_box_editor_state.h"
#include "platform/state/state.h"

#include <QByteArray>
#include <QCoroTask>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace zumbel {

class FaceBoxCanvas;
class FaceChildChip;

class BoundingBoxEditor : public QWidget {
    Q_OBJECT
public:
    BoundingBoxEditor(platform::state::ProviderContainer &container, QByteArray imageBytes,
                      QList<PhotoTaggedChild> children, QWidget *parent = nullptr);

    const FaceBoxEditorState &state() const { return state_; }
    bool isDecoded() const { return decoded_; }
    FaceBoxCanvas *canvas() const { return canvas_; }

protected:
    void changeEvent(QEvent *event) override;

private:
    QCoro::Task<void> decodeImage(QByteArray bytes);
    QCoro::Task<void> confirmSkip();
    void render();
    void close(std::optional<FaceBoxes> answer);

    platform::state::ProviderContainer *container_;
    platform::state::ProviderWatcher *watcher_;
    FaceBoxEditorState state_;
    bool decoded_ = false;

    QToolButton *close_;
    QLabel *title_;
    QPushButton *skip_;
    QStackedWidget *body_;
    QLabel *hint_;
    FaceBoxCanvas *canvas_;
    QWidget *panel_;
    QList<FaceChildChip *> chips_;
    QPushButton *process_;
};

} // namespace zumbel
