#pragma once

#include <QString>

class QSqlDatabase;

// The central database's schema, kept in versioned migrations that are applied in order, each in
// a transaction of its own, and recorded in lanetimer.schema_version. Applying them needs a user
// that may create schemas and roles; the sites and the reports use the two roles they create:
//   lanetimer_site    may only hand cars in (EXECUTE on the ingest function, nothing else)
//   lanetimer_report  may only read
// The chain's administrator makes the login users members of these roles and, from version 3,
// names each site login's sites in lanetimer.site_logins: a login hands in those sites' cars only.
namespace CentralSchema {

// The newest version these migrations build.
constexpr int kLatestVersion = 7;
// The oldest version forwarding works with.
constexpr int kRequiredVersion = 2;
// The oldest version the reports work with (its rule for "within the target").
constexpr int kReportVersion = 4;
// From this version a site sends with its installation's identity (one installation per lane).
constexpr int kInstallationVersion = 5;
// From this version the reports read whole months and years from the rollup the ingest keeps.
constexpr int kRollupVersion = 6;
// From this version the centre keeps the reason of every car a site leaves out of its figures,
// and the reports count those cars apart.
constexpr int kLeftOutVersion = 7;

// 0 when the database holds no lanetimer schema; -1 when it cannot be read (error set).
int version(QSqlDatabase &db, QString *error = nullptr);
// Brings the schema up to `target`; a newer schema is left alone. False (error set) when a
// migration failed; the schema then stays at the last version that was completed.
bool migrate(QSqlDatabase &db, int target = kLatestVersion, QString *error = nullptr);

} // namespace CentralSchema
