// Files replaced whole: a reader never sees half of one.
#pragma once

#include <QString>

namespace veltrasom {

// Copies `from` over `to`, replacing `to` only once the copy is complete.
// False and the system's reason in `error` when it cannot.
bool replaceWith(const QString& from, const QString& to, QString* error);

}  // namespace veltrasom
