// The day's figures of the home screen, counted from the rows the backend
// returns. Nothing is cached: a failed query logs and counts as zero.
#pragma once

#include "platform/backend/backend_client.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

namespace zumbel {

class AttendanceSummary {
public:
    constexpr AttendanceSummary(int present, int absent, int notLogged, int total)
        : present_(present), absent_(absent), notLogged_(notLogged), total_(total)
    {
    }

    static constexpr AttendanceSummary zero() { return AttendanceSummary(0, 0, 0, 0); }

    constexpr int present() const { return present_; }
    constexpr int absent() const { return absent_; }
    // total − present − absent; negative when more logs than active children.
    constexpr int notLogged() const { return notLogged_; }
    constexpr int total() const { return total_; }

    friend constexpr bool operator==(const AttendanceSummary &, const AttendanceSummary &) = default;

private:
    int present_;
    int absent_;
    int notLogged_;
    int total_;
};

class DashboardRepository {
public:
    // now gives "today" at the moment each query is built.
    explicit DashboardRepository(platform::backend::BackendClient &client,
                                 std::function<QDateTime()> now = &QDateTime::currentDateTime);

    platform::backend::BackendClient &client() const { return *client_; }

    // Active children of the school, or of the class when given.
    QCoro::Task<int> getChildrenCount(QString schoolId, std::optional<QString> classId);
    // Messages others wrote in any of the school's threads that nobody has read yet.
    QCoro::Task<int> getUnreadMessageCount(QString schoolId, QString userId);
    QCoro::Task<int> getTodayIncidentCount(QString schoolId, std::optional<QString> classId);
    QCoro::Task<AttendanceSummary> getTodayAttendance(QString schoolId, std::optional<QString> classId);

private:
    QCoro::Task<int> countChildren(QString schoolId, std::optional<QString> classId);
    QString today() const;

    platform::backend::BackendClient *client_;
    std::function<QDateTime()> now_;
};

} // namespace zumbel
