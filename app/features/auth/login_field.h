// A text field of the sign-in forms (sign-in, sign-up, password change): an
// optional label above, a symbol at the start, an optional eye button that
// shows or hides the text, and the validation message below.
#pragma once

#include <QWidget>
#include <optional>

class QAction;
class QLabel;
class QLineEdit;

namespace zumbel {

class LoginField : public QWidget {
    Q_OBJECT
public:
    // name names the line edit (iconName may be empty: no symbol); "<name>Error" the message and "<name>Eye" the eye
    // action.
    LoginField(const QString &name, const QString &iconName, QWidget *parent = nullptr);

    QLineEdit *edit() const { return edit_; }
    QLabel *label() const { return label_; }
    QString text() const;

    // Hidden when empty.
    void setLabel(const QString &text);
    void setHint(const QString &hint);

    // The message under the field; the field is outlined as in error while one is set.
    void setError(const std::optional<QString> &message);
    std::optional<QString> error() const { return error_; }

    // Adds the eye button; the text starts hidden.
    void setObscurable();
    bool isObscured() const { return obscured_; }
    void setObscured(bool obscured);
    QAction *eyeAction() const { return eye_; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void refreshIcons();

    QLabel *label_;
    QLineEdit *edit_;
    QLabel *message_;
    QAction *leading_ = nullptr;
    QAction *eye_ = nullptr;
    QString iconName_;
    std::optional<QString> error_;
    bool obscured_ = false;
};

} // namespace zumbel
