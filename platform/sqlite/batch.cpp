/*
 * Table writes are queued as closures and replayed in the order they were added, inside one
 * transaction on the connection given to runOn. Each closure owns its record and filter but holds
 * only the table's address.
 */
#include "platform/sqlite/batch.h"

#include "platform/sqlite/connection.h"

namespace zumbel::platform::sqlite {

void Batch::insert(const TableDef &table, InsertRecord record)
{
    steps_.push_back([t = &table, r = std::move(record)](Connection &c) { c.insert(*t, r); });
}

void Batch::insertOnConflictUpdate(const TableDef &table, InsertRecord record)
{
    steps_.push_back([t = &table, r = std::move(record)](Connection &c) { c.insertOnConflictUpdate(*t, r); });
}

void Batch::update(const TableDef &table, InsertRecord values, Filter where)
{
    steps_.push_back([t = &table, v = std::move(values), w = std::move(where)](Connection &c) { c.update(*t, v, w); });
}

void Batch::remove(const TableDef &table, Filter where)
{
    steps_.push_back([t = &table, w = std::move(where)](Connection &c) { c.remove(*t, w); });
}

// The queue is kept, so a second call writes everything again.
void Batch::runOn(Connection &connection) const
{
    connection.transaction([&] {
        for (const auto &step : steps_)
            step(connection);
    });
}

} // namespace zumbel::platform::sqlite
