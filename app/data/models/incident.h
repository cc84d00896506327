// An incident report (an `incidents` row); the lists read the rows as maps,
// so the record keeps only the id.
#pragma once

#include <QJsonObject>
#include <QString>

namespace zumbel {

class Incident {
public:
    explicit Incident(QString id);

    // Checks the type of every column of the row (and the embedded child)
    // and fails on the first that does not fit.
    static Incident fromMap(const QJsonObject &row);

    const QString &id() const { return id_; }

private:
    QString id_;
};

} // namespace zumbel
