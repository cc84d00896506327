// Reloads the catalog when the database sends NOTIFY pgrst, 'reload schema'
// (as PostgREST does), so tables created after start become reachable. A lost
// session is replaced by a new one, which reloads once: a notification sent
// in between was not heard.
#pragma once

#include <QObject>
#include <functional>
#include <memory>

class QSocketNotifier;
class QTimer;

namespace zumbel::backend {

class PgConnection;

class SchemaReloader : public QObject {
    Q_OBJECT
public:
    // conn: the first session; connect opens the next ones.
    SchemaReloader(std::unique_ptr<PgConnection> conn, std::function<std::unique_ptr<PgConnection>()> connect,
                   std::function<void(PgConnection &)> reload, QObject *parent = nullptr);
    ~SchemaReloader() override;

private:
    void listen(std::unique_ptr<PgConnection> conn);
    void drain();
    void reload();
    void lost();
    void reconnect();

    std::unique_ptr<PgConnection> conn_;
    std::function<std::unique_ptr<PgConnection>()> connect_;
    std::function<void(PgConnection &)> reload_;
    QSocketNotifier *notifier_ = nullptr;
    QTimer *retry_;
};

} // namespace zumbel::backend
