// The day label between the messages of two days: "Today", "Yesterday" after
// exactly one whole 24-hour period, else the date in the app's language.
#pragma once

#include <QDateTime>
#include <QWidget>

class QFrame;
class QLabel;

namespace zumbel {

class AppLocalizations;

class DateDivider : public QWidget {
    Q_OBJECT
public:
    DateDivider(const QDateTime &date, const AppLocalizations &texts, QWidget *parent = nullptr);

    static QString label(const QDateTime &date, const QDateTime &now, const AppLocalizations &texts);
    QString text() const;

protected:
    void changeEvent(QEvent *event) override;

private:
    void restyle();

    QLabel *label_;
    QList<QFrame *> rules_;
};

} // namespace zumbel
