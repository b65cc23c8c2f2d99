/*
 * Runs the command-line modes of the central database and turns the outcome into an exit code. The
 * arguments are parsed first, then laid over the stored settings, and the result is checked before
 * a connection is opened. From there control goes either to the schema migration or to the report,
 * which is loaded from the database and written as files. Results go to one stream and problems to
 * the other, both handed in by the caller. The password seals built here let the stored settings
 * be read without the window program.
 */
#include "centralcommand.h"
#include "startup.h"

#include "central/centralcars.h"
#include "central/centralconnection.h"
#include "central/centralschema.h"
#include "central/chainreportwriter.h"
#include "core/figurerules.h"
#include "passwordvault.h"
#include "storedsettings.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QLocale>
#include <QSqlDatabase>
#include <QSqlError>
#include <QStandardPaths>
#include <QTextStream>

#include <cstring>

namespace {

// Spelled without the dashes for the parser; isRequested() compares its own literals with dashes,
// so a renamed option has to change in both places.
const char kReport[] = "report";
const char kMigrate[] = "central-migrate";

// Usage is returned for arguments or settings rejected before connecting, Failed for what goes
// wrong from the connection onwards.
enum ExitCode { Done = 0, Failed = 1, Usage = 2 };

// Joins the sentence for the user with the driver's own text on the next line. It reads
// lastError(), so call it before anything else is run on the connection.
QString problemText(const QSqlDatabase &db)
{
    CentralStatus status;
    status.problem = classifyCentralError(db.lastError());
    status.detail = db.lastError().text();
    return centralStatusText(status) + QStringLiteral("\n") + db.lastError().text();
}

// Opens the connection for one command and removes it again.
class CommandConnection
{
public:
    // The connection name is fixed and the same in the destructor, so two of these objects must
    // not live at the same time in one process.
    explicit CommandConnection(const CentralSettings &settings)
        : m_db(openCentralDatabase(settings, QStringLiteral("lanetimer-command")))
    {
    }
    ~CommandConnection()
    {
        m_db.close();
        // Qt wants no handle left on a connection when it is removed by name. Replacing the member
        // with an empty handle drops this one; without it removeDatabase() would warn that the
        // connection is still in use. Callers therefore take db() by reference and keep no copy
        // beyond this object.
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("lanetimer-command"));
    }
    QSqlDatabase &db() { return m_db; }

private:
    QSqlDatabase m_db;
};

} // namespace

// Looks at the raw arguments, so it can be asked before an application object exists. The words
// must match exactly: "--from" alone does not select a command-line mode.
bool CentralCommand::isRequested(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--report") == 0
            || std::strcmp(argv[i], "--central-migrate") == 0
            || std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            return true;
        }
    }
    return false;
}

PasswordSeal CentralCommand::userPasswordSeal()
{
    return passwordSeal(SettingsStore::UserKeyFile());
}

// Both functions share one vault through the shared pointer, so the vault lives as long as a copy
// of either function does and needs no other owner.
PasswordSeal CentralCommand::passwordSeal(const QString &keyFile)
{
    auto vault = std::make_shared<PasswordVault>(keyFile);
    return { [vault](const QString &p) { return vault->protect(p); },
        [vault](const QString &s) { return vault->unprotect(s); } };
}

// The application object has to exist before QCoreApplication::arguments() is asked. The settings
// are read here and passed on, which keeps the other run() free of this user's files and of stdout
// and stderr.
int CentralCommand::run(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Chronavik"));
    const Translations translations(QLocale::system());
    const CentralSettingsStore store(SettingsStore::UserIniFile(), userPasswordSeal());
    QTextStream out(stdout);
    QTextStream err(stderr);
    return run(QCoreApplication::arguments(), store.read(), out, err);
}

int CentralCommand::run(
    const QStringList &arguments, const CentralSettings &stored, QTextStream &out, QTextStream &err)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QCoreApplication::translate("CentralCommand",
        "lanetimer misst die Zeiten einer Fahrspur. Ohne Optionen startet das Programm; "
        "diese Optionen arbeiten mit der Datenbank der Zentrale, ohne Fenster.\n"
        "Ohne --host, --port, --database und --user gelten die Einstellungen der Zentrale "
        "dieses Benutzers; das Passwort kommt dann aus PGPASSWORD oder ~/.pgpass, nie von der "
        "Befehlszeile."));
    const QCommandLineOption help({ QStringLiteral("h"), QStringLiteral("help") },
        QCoreApplication::translate("CentralCommand", "Zeigt diese Hilfe."));
    parser.addOption(help);
    const QCommandLineOption report(QLatin1String(kReport),
        QCoreApplication::translate(
            "CentralCommand", "Schreibt den Filialvergleich als Webseite und Arbeitsmappe."));
    const QCommandLineOption migrate(QLatin1String(kMigrate),
        QCoreApplication::translate(
            "CentralCommand", "Bringt das Schema der Zentrale auf den Stand dieses Programms."));
    const QCommandLineOption from(QStringLiteral("from"),
        QCoreApplication::translate("CentralCommand", "Erster Tag"), QStringLiteral("YYYY-MM-DD"));
    const QCommandLineOption to(QStringLiteral("to"),
        QCoreApplication::translate("CentralCommand", "Letzter Tag"), QStringLiteral("YYYY-MM-DD"));
    const QCommandLineOption outDir(QStringLiteral("out"),
        QCoreApplication::translate("CentralCommand", "Zielordner"), QStringLiteral("FOLDER"));
    const QCommandLineOption host(QStringLiteral("host"),
        QCoreApplication::translate("CentralCommand", "Server"), QStringLiteral("HOST"));
    const QCommandLineOption port(QStringLiteral("port"),
        QCoreApplication::translate("CentralCommand", "Port"), QStringLiteral("PORT"));
    const QCommandLineOption database(QStringLiteral("database"),
        QCoreApplication::translate("CentralCommand", "Datenbank"), QStringLiteral("NAME"));
    const QCommandLineOption user(QStringLiteral("user"),
        QCoreApplication::translate("CentralCommand", "Benutzer"), QStringLiteral("NAME"));
    const QCommandLineOption sslMode(QStringLiteral("ssl-mode"),
        QCoreApplication::translate("CentralCommand",
            "Verschlüsselung: disable, allow, prefer, require, verify-ca oder "
            "verify-full (mit --ca-cert: verify-full, wenn nicht angegeben)"),
        QStringLiteral("MODE"));
    const QCommandLineOption caCert(QStringLiteral("ca-cert"),
        QCoreApplication::translate("CentralCommand",
            "CA-Zertifikat der Kette (PEM), gegen das das Zertifikat des Servers "
            "geprüft wird"),
        QStringLiteral("FILE"));
    // The default is kept as a share and shown as a percentage, hence the factor of 100; the value
    // given is divided by 100 again below.
    const QCommandLineOption leftOutShare(QStringLiteral("left-out-share"),
        QCoreApplication::translate("CentralCommand",
            "Anteil nicht gezählter Fahrzeuge in Prozent, ab dem eine Filiale "
            "auffällig ist (Vorgabe: %1)")
            .arg(FigureSettings().conspicuousShare * 100.0),
        QStringLiteral("PERCENT"));
    parser.addOptions({ report, migrate, from, to, outDir, leftOutShare, host, port, database,
        user, sslMode, caCert });
    // parse() neither prints nor ends the process, unlike process(). Errors and help thus reach
    // the streams handed in, and the exit code goes back to the caller.
    if (!parser.parse(arguments)) {
        err << parser.errorText() << Qt::endl;
        return Usage;
    }
    if (parser.isSet(help)) {
        out << parser.helpText();
        out.flush();
        return Done;
    }
    // Equal answers mean that neither or both modes were given; exactly one is accepted.
    if (parser.isSet(report) == parser.isSet(migrate)) {
        err << QCoreApplication::translate(
            "CentralCommand", "Entweder --report oder --central-migrate angeben.")
            << Qt::endl;
        return Usage;
    }

    // A report reads with the report login when one is set; a site's login may not read.
    CentralSettings settings = parser.isSet(report) ? stored.forReport() : stored;
    // From here the options replace single values, and what is not given keeps its stored value.
    if (parser.isSet(host)) {
        settings.host = parser.value(host);
    }
    if (parser.isSet(port)) {
        bool ok = false;
        settings.port = parser.value(port).toInt(&ok);
        // A number can be read and still be no port: 70000 converts without error but lies above
        // 65535.
        if (!ok || settings.port <= 0 || settings.port >= 65536) {
            err << QCoreApplication::translate("CentralCommand", "Port ungültig: ")
                << parser.value(port) << Qt::endl;
            return Usage;
        }
    }
    if (parser.isSet(caCert)) {
        settings.caCertificate = parser.value(caCert);
        // A certificate without a mode asks for the strictest check, even if another mode is
        // stored. A mode given on the command line takes precedence.
        if (!parser.isSet(sslMode)) {
            settings.sslMode = QStringLiteral("verify-full");
        }
    }
    if (parser.isSet(sslMode)) {
        if (!CentralSettings::isKnownSslMode(parser.value(sslMode))) {
            err << QCoreApplication::translate("CentralCommand", "Unbekannte Verschlüsselung: ")
                << parser.value(sslMode) << Qt::endl;
            return Usage;
        }
        settings.sslMode = parser.value(sslMode);
    }
    if (parser.isSet(database)) {
        settings.database = parser.value(database);
    }
    if (parser.isSet(user)) {
        settings.user = parser.value(user);
        // The password held so far belongs to the login it came with and must not be sent for
        // another one. It is cleared even if the option names the same user.
        settings.password.clear();
    }
    // Checked after the options are merged, so a complete set of options works with nothing
    // stored. The password is not required here, because libpq may find it elsewhere.
    if (settings.host.isEmpty() || settings.database.isEmpty() || settings.user.isEmpty()) {
        err << QCoreApplication::translate(
            "CentralCommand", "Keine Zentrale eingestellt (Server, Datenbank und Benutzer fehlen).")
            << Qt::endl;
        return Usage;
    }

    QDate first;
    QDate last;
    double conspicuousShare = FigureSettings().conspicuousShare;
    if (parser.isSet(leftOutShare)) {
        bool ok = false;
        // Comma and point both serve as the decimal sign, whatever the system's language: "2,5"
        // becomes "2.5" and then the share 0.025.
        const double percent = QLocale::c().toDouble(
            parser.value(leftOutShare).replace(QLatin1Char(','), QLatin1Char('.')), &ok);
        if (!ok || percent < 0 || percent > 100) {
            err << QCoreApplication::translate("CentralCommand", "Anteil ungültig (0 bis 100): ")
                << parser.value(leftOutShare) << Qt::endl;
            return Usage;
        }
        conspicuousShare = percent / 100.0;
    }
    if (parser.isSet(report)) {
        first = QDate::fromString(parser.value(from), Qt::ISODate);
        // Without --to the report covers the single day of --from. A missing --from yields an
        // invalid date and is refused below; a migration does not look at the dates.
        last = parser.isSet(to) ? QDate::fromString(parser.value(to), Qt::ISODate) : first;
        if (!first.isValid() || !last.isValid() || last < first) {
            err << QCoreApplication::translate("CentralCommand",
                "Zeitraum ungültig: --from YYYY-MM-DD [--to YYYY-MM-DD], --to nicht vor --from.")
                << Qt::endl;
            return Usage;
        }
    }

    // Lives until run() returns, so the connection is closed and removed on the error paths too.
    CommandConnection connection(settings);
    QSqlDatabase &db = connection.db();
    if (!db.isOpen()) {
        err << problemText(db) << Qt::endl;
        return Failed;
    }
    QString error;
    if (parser.isSet(migrate)) {
        if (!CentralSchema::migrate(db, CentralSchema::kLatestVersion, &error)) {
            err << QCoreApplication::translate("CentralCommand", "Migration fehlgeschlagen: ")
                << error << Qt::endl;
            return Failed;
        }
        // The version is read back from the database, so the line shows what is stored there now.
        out << QCoreApplication::translate("CentralCommand", "Schema der Zentrale: Version ")
            << CentralSchema::version(db) << Qt::endl;
        return Done;
    }

    // A report does not migrate; it needs at least kReportVersion. A negative version means that
    // it could not be read, and then the error text is shown instead of the advice about an old
    // schema.
    const int version = CentralSchema::version(db, &error);
    if (version < CentralSchema::kReportVersion) {
        err << (version < 0 ? error
                            : centralStatusText({ CentralProblem::SchemaTooOld, 0, version,
                                QString::number(CentralSchema::kReportVersion) }))
            << Qt::endl;
        return Failed;
    }
    const auto chainReport = loadChainReport(db, first, last, &error, conspicuousShare);
    if (!chainReport) {
        err << QCoreApplication::translate("CentralCommand", "Bericht fehlgeschlagen: ") << error
            << Qt::endl;
        return Failed;
    }
    // Without --out the files go to a folder "lanetimer" in the user's documents.
    const QString folder = parser.isSet(outDir)
        ? parser.value(outDir)
        : QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
              .filePath(QStringLiteral("lanetimer"));
    QStringList written;
    if (!writeChainReport(*chainReport, folder, &written, &error)) {
        err << QCoreApplication::translate("CentralCommand", "Bericht nicht geschrieben: ") << error
            << Qt::endl;
        return Failed;
    }
    // One path to a line, and nothing else on this stream, so a script can read the list.
    for (const QString &path : written) {
        out << path << Qt::endl;
    }
    return Done;
}
