#pragma once

#include "central/centralsettings.h"

#include <QStringList>

class QTextStream;

// The command-line modes for the chain's central database; they run without a window:
//   lanetimer --report --from YYYY-MM-DD [--to YYYY-MM-DD] [--out FOLDER] [--left-out-share PERCENT]
//   lanetimer --central-migrate
//   lanetimer --help
// Both use the central settings of this user; --host, --port, --database, --user, --ssl-mode
// and --ca-cert replace them. With --user the password comes from libpq's usual places
// (PGPASSWORD, ~/.pgpass), never from the command line.
namespace CentralCommand {

bool isRequested(int argc, char *argv[]);
// Creates the application object itself; returns the exit code.
int run(int argc, char *argv[]);
// The mode itself, for tests: `arguments` as QCoreApplication::arguments() gives them.
int run(const QStringList &arguments, const CentralSettings &stored, QTextStream &out,
    QTextStream &err);

// The settings password sealed with this user's key, as the program's own password is.
PasswordSeal userPasswordSeal();
// Sealed with the key in this file.
PasswordSeal passwordSeal(const QString &keyFile);

} // namespace CentralCommand
