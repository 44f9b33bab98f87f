// The files and folders one batch command writes, claimed before anything
// is written: none may be an input, another output or a run file, a link,
// or a folder of the user's.
#pragma once

#include <QCommandLineParser>
#include <QString>

#include "frontend/basics/run_names.h"

namespace veltrasom {

// Why the command given by `parser` on the analysis `names` may not run,
// or empty.  Looks at the files but changes nothing.
QString checkBatchOutputs(const QCommandLineParser& parser, const RunNames& names,
                          const QString& currentDir);

}  // namespace veltrasom
