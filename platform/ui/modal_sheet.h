// A modal bottom sheet: as tall as its content, a fraction of the window that
// the user drags between limits, or the full height. Sheets stack.
#pragma once

#include "platform/ui/modal_entry.h"

class QFrame;
class QVBoxLayout;

namespace zumbel::platform::ui {

struct SheetOptions {
    enum class Height { Content, Fraction, Full };
    Height height = Height::Content;
    // Fraction sheets: of the window height.
    double initialFraction = 0.5;
    double minFraction = 0.25;
    double maxFraction = 1.0;
    bool dismissible = true;
    bool showHandle = true;
    int maxWidth = 640;
};

class ModalSheet : public ModalEntry {
    Q_OBJECT
public:
    // Takes ownership of content.
    ModalSheet(WindowHost *host, QWidget *content, SheetOptions options = {});

    QWidget *content() const { return content_; }
    QFrame *panel() const { return panel_; }
    const SheetOptions &options() const { return options_; }
    double fraction() const { return fraction_; }
    // Clamped to the sheet's limits.
    void setFraction(double fraction);

    // Opens content in a sheet on host and waits for its result.
    template<typename T>
    static QCoro::Task<std::optional<T>> show(WindowHost *host, QWidget *content, SheetOptions options = {})
    {
        auto *sheet = new ModalSheet(host, content, options);
        sheet->open();
        auto waiting = sheet->result<T>();
        auto outcome = co_await std::move(waiting);
        co_return outcome;
    }

protected:
    QRect panelGeometry() const override;
    void layoutPanel() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int panelHeight() const;
    void endDrag();

    QFrame *panel_;
    QWidget *handle_ = nullptr;
    QWidget *content_;
    SheetOptions options_;
    double fraction_;
    // Drag state: where the press was and the height then.
    std::optional<double> dragStartY_;
    int dragStartHeight_ = 0;
    int dragOffset_ = 0; // content and full sheets follow the finger down
};

} // namespace zumbel::platform::ui
