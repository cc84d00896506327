// A typed table over a Database: rows come back as the row record Data
// (Data::fromRow), writes take the insert record Companion (toRecord()).
// Rows are decoded on the worker, so the GUI thread only receives values.
#pragma once

#include "platform/sqlite/database.h"

#include <QCoroTask>
#include <concepts>
#include <optional>
#include <vector>

namespace zumbel::platform::sqlite {

// The companion of a table that is only ever read.
struct ReadOnly { };

template<typename Data, typename Companion = ReadOnly>
class Table {
public:
    Table(Database &db, const TableDef &def) : db_(&db), def_(&def) { }

    const TableDef &def() const { return *def_; }

    // Returns the new row's rowid.
    QCoro::Task<qint64> insert(Companion record) const requires(!std::same_as<Companion, ReadOnly>)
    {
        const TableDef *def = def_;
        auto task = db_->run([def, values = record.toRecord()](Connection &c) { return c.insert(*def, values); });
        co_return co_await task;
    }

    // On a key conflict updates exactly the fields present in record.
    QCoro::Task<void> insertOnConflictUpdate(Companion record) const requires(!std::same_as<Companion, ReadOnly>)
    {
        const TableDef *def = def_;
        auto task = db_->run(
            [def, values = record.toRecord()](Connection &c) { c.insertOnConflictUpdate(*def, values); });
        co_await task;
    }

    QCoro::Task<std::vector<Data>> select(Query query = {}) const
    {
        const TableDef *def = def_;
        auto task = db_->run([def, query](Connection &c) {
            std::vector<Data> out;
            for (const Row &row : c.select(*def, query))
                out.push_back(Data::fromRow(row));
            return out;
        });
        co_return co_await task;
    }

    // The first row the query gives, if any.
    QCoro::Task<std::optional<Data>> selectOne(Query query) const
    {
        query.limit = 1;
        const TableDef *def = def_;
        auto task = db_->run([def, query](Connection &c) -> std::optional<Data> {
            const auto rows = c.select(*def, query);
            if (rows.empty())
                return std::nullopt;
            return Data::fromRow(rows.front());
        });
        co_return co_await task;
    }

    // Writes the present fields of values into the rows matching where.
    QCoro::Task<qint64> update(Companion values, Filter where) const requires(!std::same_as<Companion, ReadOnly>)
    {
        const TableDef *def = def_;
        auto task = db_->run(
            [def, record = values.toRecord(), where](Connection &c) { return c.update(*def, record, where); });
        co_return co_await task;
    }

    QCoro::Task<qint64> remove(Filter where) const
    {
        const TableDef *def = def_;
        auto task = db_->run([def, where](Connection &c) { return c.remove(*def, where); });
        co_return co_await task;
    }

private:
    Database *db_;
    const TableDef *def_;
};

} // namespace zumbel::platform::sqlite
