// A family the school bills (a `families` row), with the numbers of its
// active children and parent records when the families list counted them.
#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace zumbel {

class Family {
public:
    struct Fields {
        QString id{};
        QString schoolId{};
        QString displayName{};
        std::optional<QString> notes{};
        std::optional<QString> inviteCode{};
        std::optional<QString> debtorCode{};
        QDateTime createdAt{};
        int childCount = 0;
        int parentCount = 0;
    };

    explicit Family(Fields fields);

    // Counts are always 0 here; createdAt is in local time.
    static Family fromMap(const QJsonObject &row);
    Family withCounts(int childCount, int parentCount) const;

    const QString &id() const { return f_.id; }
    const QString &schoolId() const { return f_.schoolId; }
    const QString &displayName() const { return f_.displayName; }
    const std::optional<QString> &notes() const { return f_.notes; }
    const std::optional<QString> &inviteCode() const { return f_.inviteCode; }
    const std::optional<QString> &debtorCode() const { return f_.debtorCode; }
    const QDateTime &createdAt() const { return f_.createdAt; }
    int childCount() const { return f_.childCount; }
    int parentCount() const { return f_.parentCount; }

private:
    Fields f_;
};

} // namespace zumbel
