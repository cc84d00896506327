// Writes collected on the caller's side and run by the worker in one
// transaction: all of them are written, or none.
#pragma once

#include "platform/sqlite/filter.h"
#include "platform/sqlite/insert_record.h"

#include <functional>
#include <vector>

namespace zumbel::platform::sqlite {

class Connection;
class TableDef;

class Batch {
public:
    // The tables must outlive the batch (they are declared once, statically).
    void insert(const TableDef &table, InsertRecord record);
    void insertOnConflictUpdate(const TableDef &table, InsertRecord record);
    void update(const TableDef &table, InsertRecord values, Filter where);
    void remove(const TableDef &table, Filter where);

    bool empty() const { return steps_.empty(); }
    size_t size() const { return steps_.size(); }
    void runOn(Connection &connection) const;

private:
    std::vector<std::function<void(Connection &)>> steps_;
};

} // namespace zumbel::platform::sqlite
