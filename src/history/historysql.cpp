/*
 * Builds a CarRecord from one result row purely by position, so the offsets here must change
 * together with the order of kCarColumns; a column inserted in its middle shifts every later one.
 */
#include "historysql.h"

#include "sqliteconnection.h"

namespace HistorySql {

CarRecord carAt(const SqliteStatement &query, int first)
{
    // NULL becomes kNotMeasured, so a stored 0 stays a real duration of zero.
    const auto ms = [&query, first](int i) {
        return query.isNull(first + i) ? CarRecord::kNotMeasured : query.column(first + i);
    };
    const auto text = [&query, first](int i) { return query.text(first + i); };
    const auto number = [&query, first](int i) { return query.column(first + i); };
    CarRecord c;
    c.id = number(0);
    c.protocolId = number(1);
    c.deleted = number(2) != 0;
    c.numberText = text(3);
    // Text that is no whole number gives 0; numberText keeps it as stored.
    c.number = c.numberText.trimmed().toInt();
    c.startText = text(4);
    c.reachText = text(5);
    c.leaveText = text(6);
    c.time1Text = text(7);
    c.time2Text = text(8);
    c.totalText = text(9);
    if (!query.isNull(first + 10)) {
        c.orderedAt = QDateTime::fromMSecsSinceEpoch(number(10));
    }
    c.time1Ms = ms(11);
    c.time2Ms = ms(12);
    c.totalMs = ms(13);
    c.targetMs = number(14);
    c.day = QDate::fromString(text(15), Qt::ISODate);
    c.site = text(16);
    c.lane = text(17);
    c.state = CarState(number(18));
    c.businessDay = QDate::fromString(text(19), Qt::ISODate);
    c.time1TargetMs = number(20);
    c.time2TargetMs = number(21);
    const qint64 reason = number(22);
    // Checked before the cast: a number outside None to Other reads as Other.
    c.removalReason = reason >= int(RemovalReason::None) && reason <= int(RemovalReason::Other)
        ? RemovalReason(reason)
        : RemovalReason::Other;
    c.removalNote = text(23);
    // Here NULL becomes 0, not kNotMeasured.
    c.removedAtMs = query.isNull(first + 24) ? 0 : number(24);
    return c;
}

} // namespace HistorySql
