// Reloads the catalog when the database sends NOTIFY pgrst, 'reload schema'
// (as PostgREST does), so tables created after start become reachable.
#pragma once

#include <QObject>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace zumbel::backend {

class PgConnection;

class SchemaReloader : public QObject {
    Q_OBJECT
public:
    SchemaReloader(std::unique_ptr<PgConnection> conn, std::function<void(PgConnection &)> reload,
                   QObject *parent = nullptr);
    ~SchemaReloader() override;

private:
    void drain();
    std::unique_ptr<PgConnection> conn_;
    std::function<void(PgConnection &)> reload_;
    QSocketNotifier *notifier_ = nullptr;
};

} // namespace zumbel::backend
