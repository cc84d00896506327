// A label over one input and an error line under it (hidden while empty).
#pragma once

#include <QWidget>

class QLabel;

namespace zumbel {

class LabeledField : public QWidget {
    Q_OBJECT
public:
    LabeledField(const QString &objectName, QWidget *input, QWidget *parent = nullptr);
    void setLabel(const QString &label);
    void setError(const QString &error);
    QString error() const;
    QWidget *input() const { return input_; }
    QLabel *errorLabel() const { return error_; }

private:
    QLabel *label_;
    QWidget *input_;
    QLabel *error_;
};

} // namespace zumbel
