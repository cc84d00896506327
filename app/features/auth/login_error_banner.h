// The error banner of the sign-in and sign-up screens: an error symbol and
// the text on the theme's error tint, shown only while a text is set.
#pragma once

#include <QFrame>
#include <optional>

class QLabel;

namespace zumbel {

class LoginErrorBanner : public QFrame {
    Q_OBJECT
public:
    // name names the banner; "<name>Text" its text.
    explicit LoginErrorBanner(const QString &name, QWidget *parent = nullptr);

    void setMessage(const std::optional<QString> &text);
    std::optional<QString> message() const { return message_; }
    QLabel *textLabel() const { return text_; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void restyle();

    QLabel *icon_;
    QLabel *text_;
    std::optional<QString> message_;
};

} // namespace zumbel
