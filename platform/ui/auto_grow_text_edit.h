// A multi-line text field that grows with its text between a least and a
// most number of lines, then scrolls.
#pragma once

#include <QPlainTextEdit>

namespace zumbel::platform::ui {

class AutoGrowTextEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit AutoGrowTextEdit(QWidget *parent = nullptr, int minLines = 1, int maxLines = 6);

    void setLineRange(int minLines, int maxLines);
    int visibleLines() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void fit();

    int minLines_;
    int maxLines_;
};

} // namespace zumbel::platform::ui
