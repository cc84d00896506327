// Recognises an insert refused because a row with its primary key is already
// stored. For rows whose id was made on this device, that row is the same
// write sent earlier (its answer lost, or the request sent again by the
// network layer after the connection dropped): the write is stored.
#pragma once

#include <QString>
#include <exception>

namespace zumbel {

bool isDuplicateId(std::exception_ptr error, const QString &table);
// The same for any unique constraint, named as the backend names it.
bool isDuplicateKey(std::exception_ptr error, const QString &constraint);

} // namespace zumbel
