// The central schema's migrations, one per version in order, each kept as it was shipped: the
// file grows by a migration, and a later one restates what it replaces.
#include "centralschema.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// Migration N brings the schema from version N-1 to N. Never edit a migration that has been
// shipped; add the next one.
const char *const kMigrations[] = {
    // 1: the roles, the version table and the car table, one partition per month.
    R"SQL(
CREATE SCHEMA lanetimer;
CREATE TABLE lanetimer.schema_version (
    version integer PRIMARY KEY,
    applied_at timestamptz NOT NULL DEFAULT now()
);
DO $$
BEGIN
    IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'lanetimer_site') THEN
        CREATE ROLE lanetimer_site NOLOGIN;
    END IF;
    IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'lanetimer_report') THEN
        CREATE ROLE lanetimer_report NOLOGIN;
    END IF;
END
$$;
REVOKE ALL ON SCHEMA lanetimer FROM PUBLIC;
GRANT USAGE ON SCHEMA lanetimer TO lanetimer_site, lanetimer_report;
GRANT SELECT ON lanetimer.schema_version TO lanetimer_site, lanetimer_report;

-- One row per car and lane; the key is the site's, the lane's and the local history's own.
-- The day is the protocol's day and decides the month partition.
CREATE TABLE lanetimer.cars (
    site text NOT NULL,
    lane text NOT NULL,
    day date NOT NULL,
    car_id bigint NOT NULL,
    protocol_id bigint,
    number integer,
    start_text text,
    reach_text text,
    leave_text text,
    ordered_at timestamp,
    time1_ms bigint,
    time2_ms bigint,
    total_ms bigint,
    target_ms bigint,
    removed boolean NOT NULL DEFAULT false,
    received_at timestamptz NOT NULL DEFAULT now(),
    PRIMARY KEY (site, lane, day, car_id)
) PARTITION BY RANGE (day);
GRANT SELECT ON lanetimer.cars TO lanetimer_report;

-- Creates the month's partition unless it is there; concurrent callers wait for each other.
CREATE FUNCTION lanetimer.ensure_month(p_day date) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = lanetimer, pg_temp AS $$
DECLARE
    first_day date := date_trunc('month', p_day)::date;
    name text := format('cars_%s', to_char(first_day, 'YYYY_MM'));
BEGIN
    IF to_regclass(format('lanetimer.%I', name)) IS NOT NULL THEN
        RETURN;
    END IF;
    PERFORM pg_advisory_xact_lock(hashtext('lanetimer.ensure_month'));
    IF to_regclass(format('lanetimer.%I', name)) IS NOT NULL THEN
        RETURN;
    END IF;
    EXECUTE format('CREATE TABLE lanetimer.%I PARTITION OF lanetimer.cars FOR VALUES FROM (%L) TO (%L)',
                   name, first_day, (first_day + interval '1 month')::date);
END
$$;
REVOKE ALL ON FUNCTION lanetimer.ensure_month(date) FROM PUBLIC;
)SQL",
    // 2: the ingest function the sites call, and the index the reports read.
    R"SQL(
CREATE INDEX cars_report ON lanetimer.cars (day, site, lane)
    INCLUDE (ordered_at, total_ms, target_ms, removed);

-- Takes a batch of one lane's changes as a JSON array, oldest first. Sending a batch again
-- changes nothing: each car keeps one row, and the last change of a car in a batch wins.
CREATE FUNCTION lanetimer.ingest_cars(p_site text, p_lane text, p_cars jsonb) RETURNS integer
LANGUAGE plpgsql SECURITY DEFINER SET search_path = lanetimer, pg_temp AS $$
DECLARE
    month_day date;
    affected integer;
BEGIN
    IF p_site IS NULL OR p_lane IS NULL OR p_site = '' OR p_lane = '' THEN
        RAISE EXCEPTION 'site and lane must be named';
    END IF;
    FOR month_day IN
        SELECT DISTINCT date_trunc('month', (e->>'day')::date)::date FROM jsonb_array_elements(p_cars) e
    LOOP
        PERFORM lanetimer.ensure_month(month_day);
    END LOOP;
    INSERT INTO lanetimer.cars AS c (site, lane, day, car_id, protocol_id, number, start_text,
        reach_text, leave_text, ordered_at, time1_ms, time2_ms, total_ms, target_ms, removed)
    SELECT p_site, p_lane, r.day, r.car_id, r.protocol_id, r.number, r.start_text, r.reach_text,
           r.leave_text, r.ordered_at, r.time1_ms, r.time2_ms, r.total_ms, r.target_ms,
           coalesce(r.removed, false)
    FROM (
        SELECT DISTINCT ON (x.day, x.car_id) x.*
        FROM jsonb_array_elements(p_cars) WITH ORDINALITY AS e(doc, ord),
             LATERAL jsonb_to_record(e.doc) AS x(day date, car_id bigint, protocol_id bigint,
                 number integer, start_text text, reach_text text, leave_text text,
                 ordered_at timestamp, time1_ms bigint, time2_ms bigint, total_ms bigint,
                 target_ms bigint, removed boolean)
        ORDER BY x.day, x.car_id, e.ord DESC
    ) r
    ON CONFLICT (site, lane, day, car_id) DO UPDATE SET
        protocol_id = CASE WHEN excluded.removed THEN c.protocol_id ELSE excluded.protocol_id END,
        number = CASE WHEN excluded.removed THEN c.number ELSE excluded.number END,
        start_text = CASE WHEN excluded.removed THEN c.start_text ELSE excluded.start_text END,
        reach_text = CASE WHEN excluded.removed THEN c.reach_text ELSE excluded.reach_text END,
        leave_text = CASE WHEN excluded.removed THEN c.leave_text ELSE excluded.leave_text END,
        ordered_at = CASE WHEN excluded.removed THEN c.ordered_at ELSE excluded.ordered_at END,
        time1_ms = CASE WHEN excluded.removed THEN c.time1_ms ELSE excluded.time1_ms END,
        time2_ms = CASE WHEN excluded.removed THEN c.time2_ms ELSE excluded.time2_ms END,
        total_ms = CASE WHEN excluded.removed THEN c.total_ms ELSE excluded.total_ms END,
        target_ms = CASE WHEN excluded.removed THEN c.target_ms ELSE excluded.target_ms END,
        removed = excluded.removed,
        received_at = now();
    GET DIAGNOSTICS affected = ROW_COUNT;
    RETURN affected;
END
$$;
REVOKE ALL ON FUNCTION lanetimer.ingest_cars(text, text, jsonb) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION lanetimer.ingest_cars(text, text, jsonb) TO lanetimer_site;
)SQL",
    // 3: a site's login hands in that site's cars only. The administrator names the sites of
    // each login here; a login named for none can send nothing.
    R"SQL(
CREATE TABLE lanetimer.site_logins (
    login name NOT NULL,
    site text NOT NULL,
    PRIMARY KEY (login, site)
);
REVOKE ALL ON lanetimer.site_logins FROM PUBLIC;

-- The ingest of version 2 stays as it is, callable only through the check.
ALTER FUNCTION lanetimer.ingest_cars(text, text, jsonb) RENAME TO ingest_cars_unchecked;
REVOKE ALL ON FUNCTION lanetimer.ingest_cars_unchecked(text, text, jsonb) FROM PUBLIC, lanetimer_site;

CREATE FUNCTION lanetimer.ingest_cars(p_site text, p_lane text, p_cars jsonb) RETURNS integer
LANGUAGE plpgsql SECURITY DEFINER SET search_path = lanetimer, pg_temp AS $$
BEGIN
    -- session_user: the login that connected, whatever role the caller has taken on since.
    IF NOT EXISTS (SELECT FROM lanetimer.site_logins l
                   WHERE l.login = session_user AND l.site = p_site) THEN
        RAISE EXCEPTION 'login % may not hand in cars for site %', session_user, p_site
            USING ERRCODE = 'insufficient_privilege';
    END IF;
    RETURN lanetimer.ingest_cars_unchecked(p_site, p_lane, p_cars);
END
$$;
REVOKE ALL ON FUNCTION lanetimer.ingest_cars(text, text, jsonb) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION lanetimer.ingest_cars(text, text, jsonb) TO lanetimer_site;
)SQL",
    // 4: one rule for "within the target", and the doors a site could harm the centre through
    // closed: no days far from today (each new month made a partition), no impossible values, no
    // temporary objects.
    R"SQL(
-- Within the target by whole seconds, as the site counts: 2:30.9 against 2:30 is within.
-- Both are never negative, so integer division truncates to the whole seconds.
CREATE FUNCTION lanetimer.within_target(p_total_ms bigint, p_target_ms bigint) RETURNS boolean
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT p_total_ms / 1000 <= p_target_ms / 1000 $$;

-- The days a site may hand cars in for, around the server's today; the administrator may widen
-- them (a chain bringing in older cars). Only the months among them can get a partition.
CREATE TABLE lanetimer.accepted_days (
    one_row boolean PRIMARY KEY DEFAULT true CHECK (one_row),
    days_back integer NOT NULL DEFAULT 1100 CHECK (days_back >= 0),
    days_ahead integer NOT NULL DEFAULT 1 CHECK (days_ahead >= 0)
);
INSERT INTO lanetimer.accepted_days DEFAULT VALUES;
REVOKE ALL ON lanetimer.accepted_days FROM PUBLIC;
GRANT SELECT ON lanetimer.accepted_days TO lanetimer_report;

-- Refuses a batch that holds a car no lane can have measured; the message names the car.
CREATE FUNCTION lanetimer.check_cars(p_cars jsonb) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = lanetimer, pg_temp AS $$
DECLARE
    limits lanetimer.accepted_days;
    bad record;
    longest constant bigint := 86400000;
BEGIN
    IF jsonb_typeof(p_cars) IS DISTINCT FROM 'array' THEN
        RAISE EXCEPTION 'the cars must come as a JSON array'
            USING ERRCODE = 'invalid_parameter_value';
    END IF;
    SELECT * INTO limits FROM lanetimer.accepted_days;
    SELECT x.* INTO bad
    FROM jsonb_array_elements(p_cars) e,
         LATERAL jsonb_to_record(e) AS x(day date, car_id bigint, number bigint,
             ordered_at timestamp, time1_ms bigint, time2_ms bigint, total_ms bigint,
             target_ms bigint)
    WHERE x.day IS NULL OR x.day NOT BETWEEN current_date - limits.days_back
                                         AND current_date + limits.days_ahead
    LIMIT 1;
    IF FOUND THEN
        RAISE EXCEPTION 'car % has a day outside the accepted days: %', bad.car_id, bad.day
            USING ERRCODE = 'datetime_field_overflow';
    END IF;
    SELECT x.* INTO bad
    FROM jsonb_array_elements(p_cars) e,
         LATERAL jsonb_to_record(e) AS x(day date, car_id bigint, number bigint,
             ordered_at timestamp, time1_ms bigint, time2_ms bigint, total_ms bigint,
             target_ms bigint)
    WHERE x.car_id IS NULL OR x.car_id <= 0
       OR x.number < 0 OR x.number > 2147483647
       OR x.time1_ms NOT BETWEEN 0 AND longest OR x.time2_ms NOT BETWEEN 0 AND longest
       OR x.total_ms NOT BETWEEN 0 AND longest
       OR x.target_ms IS NULL OR x.target_ms NOT BETWEEN 0 AND longest
       -- A protocol may stay open for days; its cars keep its day.
       OR x.ordered_at NOT BETWEEN x.day - 1 AND current_date + limits.days_ahead + 2
    LIMIT 1;
    IF FOUND THEN
        RAISE EXCEPTION 'car % of % has impossible values (ms: %, %, total %, target %; ordered %)',
            bad.car_id, bad.day, bad.time1_ms, bad.time2_ms, bad.total_ms, bad.target_ms,
            bad.ordered_at USING ERRCODE = 'invalid_parameter_value';
    END IF;
END
$$;
REVOKE ALL ON FUNCTION lanetimer.check_cars(jsonb) FROM PUBLIC;

CREATE OR REPLACE FUNCTION lanetimer.ingest_cars(p_site text, p_lane text, p_cars jsonb)
RETURNS integer
LANGUAGE plpgsql SECURITY DEFINER SET search_path = lanetimer, pg_temp AS $$
BEGIN
    -- session_user: the login that connected, whatever role the caller has taken on since.
    IF NOT EXISTS (SELECT FROM lanetimer.site_logins l
                   WHERE l.login = session_user AND l.site = p_site) THEN
        RAISE EXCEPTION 'login % may not hand in cars for site %', session_user, p_site
            USING ERRCODE = 'insufficient_privilege';
    END IF;
    PERFORM lanetimer.check_cars(p_cars);
    RETURN lanetimer.ingest_cars_unchecked(p_site, p_lane, p_cars);
END
$$;

-- Temporary tables are what any login may create in any database unless this is revoked.
DO $$
BEGIN
    EXECUTE format('REVOKE TEMPORARY ON DATABASE %I FROM PUBLIC', current_database());
END
$$;
)SQL",
    // 5: one installation per lane. Each site program sends with the identity of its
    // installation; the first to send for a lane holds it, another is refused (and noted for
    // the administrator). A lane renamed in the settings keeps its cars where they were sent:
    // corrections to them go there.
    R"SQL(
CREATE TABLE lanetimer.lanes (
    site text NOT NULL,
    lane text NOT NULL,
    installation uuid NOT NULL,
    claimed_at timestamptz NOT NULL DEFAULT now(),
    PRIMARY KEY (site, lane)
);
CREATE INDEX lanes_installation ON lanetimer.lanes (installation);
CREATE TABLE lanetimer.lane_conflicts (
    site text NOT NULL,
    lane text NOT NULL,
    installation uuid NOT NULL,
    login name NOT NULL,
    first_at timestamptz NOT NULL DEFAULT now(),
    last_at timestamptz NOT NULL DEFAULT now(),
    attempts integer NOT NULL DEFAULT 1,
    PRIMARY KEY (site, lane, installation)
);
REVOKE ALL ON lanetimer.lanes, lanetimer.lane_conflicts FROM PUBLIC;
GRANT SELECT ON lanetimer.lanes, lanetimer.lane_conflicts TO lanetimer_report;
COMMENT ON COLUMN lanetimer.cars.number IS
    'the protocol''s Nr. when the car was sent; the site renumbers after a removal, this does not follow';

-- -1 (and the attempt noted) when another installation holds the lane; otherwise the cars are
-- taken in. Cars this installation sent under an earlier name of its lane are changed where
-- they are; the rest go under the name given now.
CREATE FUNCTION lanetimer.ingest_cars(p_installation uuid, p_site text, p_lane text, p_cars jsonb)
RETURNS integer
LANGUAGE plpgsql SECURITY DEFINER SET search_path = lanetimer, pg_temp AS $$
DECLARE
    holder uuid;
    rest jsonb;
    changed integer;
BEGIN
    IF NOT EXISTS (SELECT FROM lanetimer.site_logins l
                   WHERE l.login = session_user AND l.site = p_site) THEN
        RAISE EXCEPTION 'login % may not hand in cars for site %', session_user, p_site
            USING ERRCODE = 'insufficient_privilege';
    END IF;
    IF p_installation IS NULL THEN
        RAISE EXCEPTION 'an installation must be named' USING ERRCODE = 'invalid_parameter_value';
    END IF;
    PERFORM lanetimer.check_cars(p_cars);
    INSERT INTO lanetimer.lanes (site, lane, installation) VALUES (p_site, p_lane, p_installation)
        ON CONFLICT DO NOTHING;
    SELECT l.installation INTO holder FROM lanetimer.lanes l
        WHERE l.site = p_site AND l.lane = p_lane;
    IF holder <> p_installation THEN
        INSERT INTO lanetimer.lane_conflicts AS k (site, lane, installation, login)
            VALUES (p_site, p_lane, p_installation, session_user)
            ON CONFLICT (site, lane, installation) DO UPDATE
            SET last_at = now(), attempts = k.attempts + 1, login = excluded.login;
        RETURN -1;
    END IF;
    IF NOT EXISTS (SELECT FROM lanetimer.lanes l WHERE l.installation = p_installation
                   AND (l.site, l.lane) <> (p_site, p_lane)) THEN
        RETURN lanetimer.ingest_cars_unchecked(p_site, p_lane, p_cars);
    END IF;
    WITH batch AS (
        SELECT DISTINCT ON (x.day, x.car_id) x.*
        FROM jsonb_array_elements(p_cars) WITH ORDINALITY AS e(doc, ord),
             LATERAL jsonb_to_record(e.doc) AS x(day date, car_id bigint, protocol_id bigint,
                 number integer, start_text text, reach_text text, leave_text text,
                 ordered_at timestamp, time1_ms bigint, time2_ms bigint, total_ms bigint,
                 target_ms bigint, removed boolean)
        ORDER BY x.day, x.car_id, e.ord DESC
    ), moved AS (
        UPDATE lanetimer.cars AS c SET
            protocol_id = CASE WHEN b.removed THEN c.protocol_id ELSE b.protocol_id END,
            number = CASE WHEN b.removed THEN c.number ELSE b.number END,
            start_text = CASE WHEN b.removed THEN c.start_text ELSE b.start_text END,
            reach_text = CASE WHEN b.removed THEN c.reach_text ELSE b.reach_text END,
            leave_text = CASE WHEN b.removed THEN c.leave_text ELSE b.leave_text END,
            ordered_at = CASE WHEN b.removed THEN c.ordered_at ELSE b.ordered_at END,
            time1_ms = CASE WHEN b.removed THEN c.time1_ms ELSE b.time1_ms END,
            time2_ms = CASE WHEN b.removed THEN c.time2_ms ELSE b.time2_ms END,
            total_ms = CASE WHEN b.removed THEN c.total_ms ELSE b.total_ms END,
            target_ms = CASE WHEN b.removed THEN c.target_ms ELSE b.target_ms END,
            removed = coalesce(b.removed, false),
            received_at = now()
        FROM batch b, lanetimer.lanes l
        WHERE l.installation = p_installation AND (l.site, l.lane) <> (p_site, p_lane)
          AND c.site = l.site AND c.lane = l.lane AND c.day = b.day AND c.car_id = b.car_id
        RETURNING c.day, c.car_id
    )
    SELECT coalesce(jsonb_agg(e.doc ORDER BY e.ord), '[]'::jsonb) INTO rest
    FROM jsonb_array_elements(p_cars) WITH ORDINALITY AS e(doc, ord)
    WHERE NOT EXISTS (SELECT FROM moved m WHERE m.day = (e.doc->>'day')::date
                                            AND m.car_id = (e.doc->>'car_id')::bigint);
    changed := jsonb_array_length(p_cars) - jsonb_array_length(rest);
    RETURN changed + lanetimer.ingest_cars_unchecked(p_site, p_lane, rest);
END
$$;
REVOKE ALL ON FUNCTION lanetimer.ingest_cars(uuid, text, text, jsonb) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION lanetimer.ingest_cars(uuid, text, text, jsonb) TO lanetimer_site;

-- A program from before installations were named still sends for a lane no installation holds.
CREATE OR REPLACE FUNCTION lanetimer.ingest_cars(p_site text, p_lane text, p_cars jsonb)
RETURNS integer
LANGUAGE plpgsql SECURITY DEFINER SET search_path = lanetimer, pg_temp AS $$
BEGIN
    IF NOT EXISTS (SELECT FROM lanetimer.site_logins l
                   WHERE l.login = session_user AND l.site = p_site) THEN
        RAISE EXCEPTION 'login % may not hand in cars for site %', session_user, p_site
            USING ERRCODE = 'insufficient_privilege';
    END IF;
    IF EXISTS (SELECT FROM lanetimer.lanes l WHERE l.site = p_site AND l.lane = p_lane) THEN
        RAISE EXCEPTION 'lane % of site % is held by an installation', p_lane, p_site
            USING ERRCODE = 'insufficient_privilege';
    END IF;
    PERFORM lanetimer.check_cars(p_cars);
    RETURN lanetimer.ingest_cars_unchecked(p_site, p_lane, p_cars);
END
$$;
)SQL",
    // 6: the rollup the chain's month and year reports read instead of the cars. Triggers on the
    // car table keep it current in the transaction that changes a car, whichever path changes it
    // (the ingest, a correction, a renamed lane's correction, the administrator's own DELETE).
    R"SQL(
-- The counted cars (not removed, total measured) per site, lane and hour of ordering (-1 without
-- an order time), once per month (months = 1, period its first day) and once per year
-- (months = 12): their number, those within their target, and a histogram by whole second of
-- their totals (`seconds` ascending, `counts` the cars at each). The median and the 90th
-- percentile of any group of whole months or years are therefore exact, not estimated. An hour's
-- cars of one day spread over nearly as many seconds as there are cars, so a day's histogram
-- would be no smaller than its cars; a month or a year of a site's hour fills the few hundred
-- seconds of its service times.
CREATE TABLE lanetimer.rollup (
    months smallint NOT NULL CHECK (months IN (1, 12)),
    period date NOT NULL,
    site text NOT NULL,
    lane text NOT NULL,
    hour smallint NOT NULL,
    cars integer NOT NULL,
    within integer NOT NULL,
    seconds integer[] NOT NULL,
    counts integer[] NOT NULL,
    PRIMARY KEY (months, period, site, lane, hour)
);
REVOKE ALL ON lanetimer.rollup FROM PUBLIC;
GRANT SELECT ON lanetimer.rollup TO lanetimer_report;

-- The sum of two histograms; seconds whose cars add up to none are left out.
CREATE FUNCTION lanetimer.histogram_sum(p_seconds integer[], p_counts integer[],
    p_more_seconds integer[], p_more_counts integer[], OUT seconds integer[], OUT counts integer[])
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
SELECT coalesce(array_agg(m.s ORDER BY m.s), '{}'), coalesce(array_agg(m.n ORDER BY m.s), '{}')
FROM (SELECT u.s, sum(u.n)::integer AS n
      FROM (SELECT * FROM unnest(p_seconds, p_counts) a(s, n)
            UNION ALL SELECT * FROM unnest(p_more_seconds, p_more_counts) b(s, n)) u
      GROUP BY u.s HAVING sum(u.n) <> 0) m
$$;

-- The statement that adds changed cars to both grains: `p_changes` is a query of a column
-- `delta` (1 for a car added, -1 for one taken away) and the car's columns. A car that counts no
-- more leaves its second with -1; rows are locked in key order, so two transactions never wait
-- for each other crosswise. Within the target is the one rule, lanetimer.within_target.
CREATE FUNCTION lanetimer.rollup_statement(p_changes text) RETURNS text
LANGUAGE sql IMMUTABLE AS $$
SELECT format($f$
INSERT INTO lanetimer.rollup AS r (months, period, site, lane, hour, cars, within, seconds, counts)
SELECT months, period, site, lane, hour, sum(cars), sum(within),
       coalesce(array_agg(seconds ORDER BY seconds) FILTER (WHERE cars <> 0), '{}'),
       coalesce(array_agg(cars ORDER BY seconds) FILTER (WHERE cars <> 0), '{}')
FROM (
    SELECT g.months,
           CASE g.months WHEN 1 THEN date_trunc('month', c.day)
                ELSE date_trunc('year', c.day) END::date AS period,
           c.site, c.lane, coalesce(extract(hour FROM c.ordered_at), -1)::smallint AS hour,
           (c.total_ms / 1000)::integer AS seconds, sum(c.delta)::integer AS cars,
           sum(CASE WHEN lanetimer.within_target(c.total_ms, c.target_ms) THEN c.delta ELSE 0 END)
               ::integer AS within
    FROM (%s) c CROSS JOIN (VALUES (1::smallint), (12::smallint)) g(months)
    WHERE NOT c.removed AND c.total_ms IS NOT NULL
    GROUP BY 1, 2, 3, 4, 5, 6
    HAVING sum(c.delta) <> 0
        OR sum(CASE WHEN lanetimer.within_target(c.total_ms, c.target_ms) THEN c.delta ELSE 0 END)
           <> 0
) cell
GROUP BY 1, 2, 3, 4, 5
ORDER BY 1, 2, 3, 4, 5
ON CONFLICT (months, period, site, lane, hour) DO UPDATE
SET cars = r.cars + excluded.cars, within = r.within + excluded.within,
    (seconds, counts) = (SELECT h.seconds, h.counts FROM lanetimer.histogram_sum(r.seconds,
                             r.counts, excluded.seconds, excluded.counts) h)
$f$, p_changes)
$$;
REVOKE ALL ON FUNCTION lanetimer.rollup_statement(text) FROM PUBLIC;

CREATE FUNCTION lanetimer.rollup_cars() RETURNS trigger
LANGUAGE plpgsql SET search_path = lanetimer, pg_temp AS $$
BEGIN
    -- The transition tables are seen by this function's statements only, dynamic ones included.
    EXECUTE lanetimer.rollup_statement(CASE TG_OP
        WHEN 'INSERT' THEN 'SELECT 1 AS delta, n.* FROM new_cars n'
        WHEN 'DELETE' THEN 'SELECT -1 AS delta, o.* FROM old_cars o'
        ELSE 'SELECT 1 AS delta, n.* FROM new_cars n UNION ALL SELECT -1, o.* FROM old_cars o'
    END);
    RETURN NULL;
END
$$;
REVOKE ALL ON FUNCTION lanetimer.rollup_cars() FROM PUBLIC;
CREATE TRIGGER rollup_insert AFTER INSERT ON lanetimer.cars
    REFERENCING NEW TABLE AS new_cars FOR EACH STATEMENT EXECUTE FUNCTION lanetimer.rollup_cars();
CREATE TRIGGER rollup_update AFTER UPDATE ON lanetimer.cars
    REFERENCING OLD TABLE AS old_cars NEW TABLE AS new_cars
    FOR EACH STATEMENT EXECUTE FUNCTION lanetimer.rollup_cars();
CREATE TRIGGER rollup_delete AFTER DELETE ON lanetimer.cars
    REFERENCING OLD TABLE AS old_cars FOR EACH STATEMENT EXECUTE FUNCTION lanetimer.rollup_cars();

-- The cars sent before this version, in one statement.
DO $$
BEGIN
    EXECUTE lanetimer.rollup_statement('SELECT 1 AS delta, c.* FROM lanetimer.cars c');
END
$$;
)SQL",
    // 7: the cars a site leaves out of its figures, with the reason the site gave (its
    // FigureRules::LeftOutReason: 0 too quick, 1 driven off, 2 pulled forward, 3 removed by the
    // user, who chose a RemovalReason and, for "other", wrote a note). Such a car arrives marked
    // removed as well, so that every figure of the served cars reads exactly as before, a
    // centre from before this version included; the reports count the left-out cars apart.
    R"SQL(
ALTER TABLE lanetimer.cars ADD COLUMN left_out smallint, ADD COLUMN removal_reason smallint,
    ADD COLUMN removal_note text;
COMMENT ON COLUMN lanetimer.cars.left_out IS
    'why the site counts the car in no figure: 0 implausible, 1 driven off, 2 pulled forward, 3 removed with a reason; NULL for a served car or a plain removal';
-- The few left-out cars of a range, for the reports' days and their list of removals.
CREATE INDEX cars_left_out ON lanetimer.cars (day, site, lane)
    INCLUDE (ordered_at, left_out, removal_reason) WHERE left_out IS NOT NULL;

-- The left-out cars per site, lane, hour of ordering (-1 without one) and reason, by month
-- (months = 1) and year (months = 12), kept by the same statement as lanetimer.rollup.
CREATE TABLE lanetimer.left_out_rollup (
    months smallint NOT NULL CHECK (months IN (1, 12)),
    period date NOT NULL,
    site text NOT NULL,
    lane text NOT NULL,
    hour smallint NOT NULL,
    reason smallint NOT NULL,
    cars integer NOT NULL,
    PRIMARY KEY (months, period, site, lane, hour, reason)
);
REVOKE ALL ON lanetimer.left_out_rollup FROM PUBLIC;
GRANT SELECT ON lanetimer.left_out_rollup TO lanetimer_report;

-- As version 6's, with the left-out cars kept beside the counted ones in the same statement
-- (the triggers and a month's removal before its partition is dropped run it as they did). The
-- left-out rollup's rows are locked before the rollup's, in key order, in every transaction.
CREATE OR REPLACE FUNCTION lanetimer.rollup_statement(p_changes text) RETURNS text
LANGUAGE sql IMMUTABLE AS $$
SELECT format($f$
WITH changes AS MATERIALIZED (%s),
left_out AS (
    INSERT INTO lanetimer.left_out_rollup AS r (months, period, site, lane, hour, reason, cars)
    SELECT g.months,
           CASE g.months WHEN 1 THEN date_trunc('month', c.day)
                ELSE date_trunc('year', c.day) END::date,
           c.site, c.lane, coalesce(extract(hour FROM c.ordered_at), -1)::smallint, c.left_out,
           sum(c.delta)::integer
    FROM changes c CROSS JOIN (VALUES (1::smallint), (12::smallint)) g(months)
    WHERE c.left_out IS NOT NULL
    GROUP BY 1, 2, 3, 4, 5, 6
    HAVING sum(c.delta) <> 0
    ORDER BY 1, 2, 3, 4, 5, 6
    ON CONFLICT (months, period, site, lane, hour, reason) DO UPDATE SET cars = r.cars + excluded.cars
)
INSERT INTO lanetimer.rollup AS r (months, period, site, lane, hour, cars, within, seconds, counts)
SELECT months, period, site, lane, hour, sum(cars), sum(within),
       coalesce(array_agg(seconds ORDER BY seconds) FILTER (WHERE cars <> 0), '{}'),
       coalesce(array_agg(cars ORDER BY seconds) FILTER (WHERE cars <> 0), '{}')
FROM (
    SELECT g.months,
           CASE g.months WHEN 1 THEN date_trunc('month', c.day)
                ELSE date_trunc('year', c.day) END::date AS period,
           c.site, c.lane, coalesce(extract(hour FROM c.ordered_at), -1)::smallint AS hour,
           (c.total_ms / 1000)::integer AS seconds, sum(c.delta)::integer AS cars,
           sum(CASE WHEN lanetimer.within_target(c.total_ms, c.target_ms) THEN c.delta ELSE 0 END)
               ::integer AS within
    FROM changes c CROSS JOIN (VALUES (1::smallint), (12::smallint)) g(months)
    WHERE NOT c.removed AND c.total_ms IS NOT NULL
    GROUP BY 1, 2, 3, 4, 5, 6
    HAVING sum(c.delta) <> 0
        OR sum(CASE WHEN lanetimer.within_target(c.total_ms, c.target_ms) THEN c.delta ELSE 0 END)
           <> 0
) cell
GROUP BY 1, 2, 3, 4, 5
ORDER BY 1, 2, 3, 4, 5
ON CONFLICT (months, period, site, lane, hour) DO UPDATE
SET cars = r.cars + excluded.cars, within = r.within + excluded.within,
    (seconds, counts) = (SELECT h.seconds, h.counts FROM lanetimer.histogram_sum(r.seconds,
                             r.counts, excluded.seconds, excluded.counts) h)
$f$, p_changes)
$$;

-- Refuses a reason no site gives, beside everything version 4 refuses.
CREATE FUNCTION lanetimer.check_reasons(p_cars jsonb) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = lanetimer, pg_temp AS $$
DECLARE
    bad record;
BEGIN
    SELECT x.* INTO bad
    FROM jsonb_array_elements(p_cars) e,
         LATERAL jsonb_to_record(e) AS x(day date, car_id bigint, left_out integer,
             removal_reason integer)
    WHERE x.left_out NOT BETWEEN 0 AND 3 OR x.removal_reason NOT BETWEEN 0 AND 4
    LIMIT 1;
    IF FOUND THEN
        RAISE EXCEPTION 'car % of % has an unknown reason (left out %, removal %)',
            bad.car_id, bad.day, bad.left_out, bad.removal_reason
            USING ERRCODE = 'invalid_parameter_value';
    END IF;
END
$$;
REVOKE ALL ON FUNCTION lanetimer.check_reasons(jsonb) FROM PUBLIC;

-- Version 2's ingest with the reasons: a change of a car takes the reason it comes with (a car
-- brought back at the site comes without one).
CREATE OR REPLACE FUNCTION lanetimer.ingest_cars_unchecked(p_site text, p_lane text, p_cars jsonb)
RETURNS integer
LANGUAGE plpgsql SECURITY DEFINER SET search_path = lanetimer, pg_temp AS $$
DECLARE
    month_day date;
    affected integer;
BEGIN
    IF p_site IS NULL OR p_lane IS NULL OR p_site = '' OR p_lane = '' THEN
        RAISE EXCEPTION 'site and lane must be named';
    END IF;
    PERFORM lanetimer.check_reasons(p_cars);
    FOR month_day IN
        SELECT DISTINCT date_trunc('month', (e->>'day')::date)::date FROM jsonb_array_elements(p_cars) e
    LOOP
        PERFORM lanetimer.ensure_month(month_day);
    END LOOP;
    INSERT INTO lanetimer.cars AS c (site, lane, day, car_id, protocol_id, number, start_text,
        reach_text, leave_text, ordered_at, time1_ms, time2_ms, total_ms, target_ms, removed,
        left_out, removal_reason, removal_note)
    SELECT p_site, p_lane, r.day, r.car_id, r.protocol_id, r.number, r.start_text, r.reach_text,
           r.leave_text, r.ordered_at, r.time1_ms, r.time2_ms, r.total_ms, r.target_ms,
           coalesce(r.removed, false), r.left_out, r.removal_reason, r.removal_note
    FROM (
        SELECT DISTINCT ON (x.day, x.car_id) x.*
        FROM jsonb_array_elements(p_cars) WITH ORDINALITY AS e(doc, ord),
             LATERAL jsonb_to_record(e.doc) AS x(day date, car_id bigint, protocol_id bigint,
                 number integer, start_text text, reach_text text, leave_text text,
                 ordered_at timestamp, time1_ms bigint, time2_ms bigint, total_ms bigint,
                 target_ms bigint, removed boolean, left_out smallint, removal_reason smallint,
                 removal_note text)
        ORDER BY x.day, x.car_id, e.ord DESC
    ) r
    ON CONFLICT (site, lane, day, car_id) DO UPDATE SET
        protocol_id = CASE WHEN excluded.removed THEN c.protocol_id ELSE excluded.protocol_id END,
        number = CASE WHEN excluded.removed THEN c.number ELSE excluded.number END,
        start_text = CASE WHEN excluded.removed THEN c.start_text ELSE excluded.start_text END,
        reach_text = CASE WHEN excluded.removed THEN c.reach_text ELSE excluded.reach_text END,
        leave_text = CASE WHEN excluded.removed THEN c.leave_text ELSE excluded.leave_text END,
        ordered_at = CASE WHEN excluded.removed THEN c.ordered_at ELSE excluded.ordered_at END,
        time1_ms = CASE WHEN excluded.removed THEN c.time1_ms ELSE excluded.time1_ms END,
        time2_ms = CASE WHEN excluded.removed THEN c.time2_ms ELSE excluded.time2_ms END,
        total_ms = CASE WHEN excluded.removed THEN c.total_ms ELSE excluded.total_ms END,
        target_ms = CASE WHEN excluded.removed THEN c.target_ms ELSE excluded.target_ms END,
        removed = excluded.removed,
        left_out = excluded.left_out,
        removal_reason = excluded.removal_reason,
        removal_note = excluded.removal_note,
        received_at = now();
    GET DIAGNOSTICS affected = ROW_COUNT;
    RETURN affected;
END
$$;

-- Version 5's ingest by installation, its renamed lane's corrections with the reasons too.
CREATE OR REPLACE FUNCTION lanetimer.ingest_cars(p_installation uuid, p_site text, p_lane text,
    p_cars jsonb)
RETURNS integer
LANGUAGE plpgsql SECURITY DEFINER SET search_path = lanetimer, pg_temp AS $$
DECLARE
    holder uuid;
    rest jsonb;
    changed integer;
BEGIN
    IF NOT EXISTS (SELECT FROM lanetimer.site_logins l
                   WHERE l.login = session_user AND l.site = p_site) THEN
        RAISE EXCEPTION 'login % may not hand in cars for site %', session_user, p_site
            USING ERRCODE = 'insufficient_privilege';
    END IF;
    IF p_installation IS NULL THEN
        RAISE EXCEPTION 'an installation must be named' USING ERRCODE = 'invalid_parameter_value';
    END IF;
    PERFORM lanetimer.check_cars(p_cars);
    INSERT INTO lanetimer.lanes (site, lane, installation) VALUES (p_site, p_lane, p_installation)
        ON CONFLICT DO NOTHING;
    SELECT l.installation INTO holder FROM lanetimer.lanes l
        WHERE l.site = p_site AND l.lane = p_lane;
    IF holder <> p_installation THEN
        INSERT INTO lanetimer.lane_conflicts AS k (site, lane, installation, login)
            VALUES (p_site, p_lane, p_installation, session_user)
            ON CONFLICT (site, lane, installation) DO UPDATE
            SET last_at = now(), attempts = k.attempts + 1, login = excluded.login;
        RETURN -1;
    END IF;
    IF NOT EXISTS (SELECT FROM lanetimer.lanes l WHERE l.installation = p_installation
                   AND (l.site, l.lane) <> (p_site, p_lane)) THEN
        RETURN lanetimer.ingest_cars_unchecked(p_site, p_lane, p_cars);
    END IF;
    PERFORM lanetimer.check_reasons(p_cars);
    WITH batch AS (
        SELECT DISTINCT ON (x.day, x.car_id) x.*
        FROM jsonb_array_elements(p_cars) WITH ORDINALITY AS e(doc, ord),
             LATERAL jsonb_to_record(e.doc) AS x(day date, car_id bigint, protocol_id bigint,
                 number integer, start_text text, reach_text text, leave_text text,
                 ordered_at timestamp, time1_ms bigint, time2_ms bigint, total_ms bigint,
                 target_ms bigint, removed boolean, left_out smallint, removal_reason smallint,
                 removal_note text)
        ORDER BY x.day, x.car_id, e.ord DESC
    ), moved AS (
        UPDATE lanetimer.cars AS c SET
            protocol_id = CASE WHEN b.removed THEN c.protocol_id ELSE b.protocol_id END,
            number = CASE WHEN b.removed THEN c.number ELSE b.number END,
            start_text = CASE WHEN b.removed THEN c.start_text ELSE b.start_text END,
            reach_text = CASE WHEN b.removed THEN c.reach_text ELSE b.reach_text END,
            leave_text = CASE WHEN b.removed THEN c.leave_text ELSE b.leave_text END,
            ordered_at = CASE WHEN b.removed THEN c.ordered_at ELSE b.ordered_at END,
            time1_ms = CASE WHEN b.removed THEN c.time1_ms ELSE b.time1_ms END,
            time2_ms = CASE WHEN b.removed THEN c.time2_ms ELSE b.time2_ms END,
            total_ms = CASE WHEN b.removed THEN c.total_ms ELSE b.total_ms END,
            target_ms = CASE WHEN b.removed THEN c.target_ms ELSE b.target_ms END,
            removed = coalesce(b.removed, false),
            left_out = b.left_out,
            removal_reason = b.removal_reason,
            removal_note = b.removal_note,
            received_at = now()
        FROM batch b, lanetimer.lanes l
        WHERE l.installation = p_installation AND (l.site, l.lane) <> (p_site, p_lane)
          AND c.site = l.site AND c.lane = l.lane AND c.day = b.day AND c.car_id = b.car_id
        RETURNING c.day, c.car_id
    )
    SELECT coalesce(jsonb_agg(e.doc ORDER BY e.ord), '[]'::jsonb) INTO rest
    FROM jsonb_array_elements(p_cars) WITH ORDINALITY AS e(doc, ord)
    WHERE NOT EXISTS (SELECT FROM moved m WHERE m.day = (e.doc->>'day')::date
                                            AND m.car_id = (e.doc->>'car_id')::bigint);
    changed := jsonb_array_length(p_cars) - jsonb_array_length(rest);
    RETURN changed + lanetimer.ingest_cars_unchecked(p_site, p_lane, rest);
END
$$;
-- No car at the centre has a reason yet: the left-out rollup starts empty.
)SQL",
};

// Migration N stands at index N-1, and migrate relies on there being a text for every version up
// to kLatestVersion. With the seven entries above the constant must be 7. Raising it alone would
// make migrate read past the end of the array; adding an entry alone would leave it unapplied;
// either stops the build here. Only the number is checked, not the order, so a new migration has
// to go at the end: one put in the middle would shift the later ones, and a database at 7 would be
// given as number 8 the text it already ran as 7.
static_assert(sizeof(kMigrations) / sizeof(kMigrations[0]) == CentralSchema::kLatestVersion,
    "one migration per version");

// Reports a failure and returns false, so that migrate can leave with the message in one
// statement. version() signals failure with -1 instead, and therefore ignores the result.
bool fail(QString *error, const QString &text)
{
    // A caller that does not want the message passes null. On success nothing is written and
    // nothing is cleared, so a string that held an older message keeps it: the return value tells
    // whether the call failed, not the string.
    if (error) {
        *error = text;
    }
    return false;
}

} // namespace

// Finds the version in two steps, first whether the version table exists, then the highest number
// in it. The result is -1 when a query failed, 0 when there is no schema yet, otherwise the last
// migration applied. A caller has to test for a negative result before comparing with a required
// version, or a broken connection would look like an old schema. No transaction is begun here: the
// queries run in the one the caller has open, which is how migrate reads the version under its
// lock. Migration 1 grants both the site and the report role the reading of the table.
int CentralSchema::version(QSqlDatabase &db, QString *error)
{
    // Used for both questions. The second exec discards the first result, so the answer to the
    // first has to be read before it.
    QSqlQuery query(db);
    // Asking for the table by name does not fail the session's transaction when it is missing.
    if (!query.exec(QStringLiteral("SELECT to_regclass('lanetimer.schema_version') IS NOT NULL"))
        || !query.next()) {
        // If the query ran but gave no row, there may be no error and the text is empty; -1 is
        // what marks the failure.
        fail(error, query.lastError().text());
        return -1;
    }
    // to_regclass gives NULL for a name it cannot find, which the query turns into false.
    // Selecting from a missing table instead would raise an error, and inside migrate every later
    // statement would then be refused until a rollback.
    if (!query.value(0).toBool()) {
        // Migrate starts from this value: 0 makes migration 1, which creates the schema and this
        // table, the next one.
        return 0;
    }
    // The highest number counts, not the number of rows. max() over an empty table is NULL, and
    // coalesce makes that 0, so toInt() below is not left to convert a NULL. Since each migration
    // writes its row in its own transaction, a row is visible to others only once everything the
    // migration did is visible too.
    if (!query.exec(
            QStringLiteral("SELECT coalesce(max(version), 0) FROM lanetimer.schema_version"))
        || !query.next()) {
        // The server's words are passed on as they are, because CentralCarSource::cars classifies
        // them by their wording: "permission denied" for the table becomes AccessDenied in the
        // status.
        fail(error, query.lastError().text());
        return -1;
    }
    // With rows 1 to 6 in the table this is 6, and migrate would go on with migration 7.
    return query.value(0).toInt();
}

// Brings the database up to the target version, one migration per transaction. If it starts at 2
// and migration 5 fails, 3 and 4 stay applied, the database is at 4, and a later call resumes with
// 5. True means the database is at the target or above it. The connection must not be in a
// transaction already, since this method begins and ends its own. Its login needs more rights than
// a site's: the migrations create a schema, functions and, where they are missing, roles, and they
// revoke a privilege on the database itself.
bool CentralSchema::migrate(QSqlDatabase &db, int target, QString *error)
{
    // The upper bound keeps the index into kMigrations within the array: a target of 99 becomes 7.
    // A target of 0 or less applies nothing, but the first pass still takes the lock and asks for
    // the version, so a failing connection is reported all the same.
    target = qBound(0, target, kLatestVersion);
    // Each pass either returns or raises the version by one, which is what ends the loop. From 5
    // to 7 there are three passes: the first applies 6, the second applies 7, and the third finds
    // 7 and returns true. The version is read again in every pass instead of being counted up
    // here, because the lock is released between passes and another program may have applied the
    // next migration meanwhile.
    for (;;) {
        // The lock, the reading of the version, the migration and its row in schema_version belong
        // to one transaction. PostgreSQL can roll back the creation of tables, functions and
        // roles, so a migration that fails halfway leaves nothing behind. In return, a migration's
        // text must not commit or roll back by itself, nor use a command that is refused inside a
        // transaction block, such as CREATE INDEX CONCURRENTLY.
        if (!db.transaction()) {
            // No transaction was begun, so there is none to roll back; the error is the
            // connection's, not a query's.
            return fail(error, db.lastError().text());
        }
        // The lock below belongs to the transaction: commit and rollback both release it, so none
        // of the ways out has to unlock it. It holds back only those who ask for the same name.
        // Changing that name would let a program using the old one and a program using the new one
        // migrate at the same time.
        QSqlQuery query(db);
        // Two programs starting at once apply each migration once.
        if (!query.exec(
                QStringLiteral("SELECT pg_advisory_xact_lock(hashtext('lanetimer.migrate'))"))) {
            // Waiting counts as running time for the server. On a connection from
            // openCentralDatabase, whose statements may take 30 seconds, a program kept waiting
            // longer than that by another one's migration ends up here, and can simply try again
            // later.
            const QString text = query.lastError().text();
            // After an error the server refuses every further statement of the transaction until
            // it is rolled back. The connection is the caller's, who would otherwise get it back
            // in that state.
            db.rollback();
            // There is no migration number in this message, because the version has not been read
            // yet.
            return fail(error, text);
        }
        // Takes the message of version() first, and further down that of a failed migration. The
        // caller's string is written only through fail(), on the way out.
        QString text;
        // Has to be read after the lock is held. Suppose two programs start on a database at 6:
        // one applies 7 while the other waits, and the second then reads 7 and has nothing to do.
        // Had it read 6 before waiting, it would run migration 7 again and fail at adding a column
        // that exists. This rests on PostgreSQL's default isolation level, read committed, where a
        // statement sees what was committed before it began.
        const int current = version(db, &text);
        // Tested before the target is compared: -1 is below every target, so next would become 0
        // and the index into kMigrations -1.
        if (current < 0) {
            // The failed query has already made the transaction useless; this ends it and lets go
            // of the lock for others who wait.
            db.rollback();
            return fail(error, text);
        }
        // Not a test for equality, because a program with more migrations may have been here
        // first: a database at 8 with a target of 7 is left as it is and counts as success. There
        // is no way back to a lower version.
        if (current >= target) {
            // Nothing was written in this pass, so a rollback serves as well as a commit to end
            // the transaction and release the lock.
            db.rollback();
            // The only successful way out. It is reached after the last migration as well as by a
            // call that found nothing to do, and the caller cannot tell the two apart.
            return true;
        }
        // Here current is at least 0 and below the target, which is at most kLatestVersion, so
        // next lies between 1 and kLatestVersion and next - 1 is a valid index. Versions are never
        // skipped, since the migrations build on one another: 7 adds columns to the table made by
        // 1 and replaces a function made by 6.
        const int next = current + 1;
        // A second query object, so that the error of the migration's text and the error of its
        // version row can be told apart below.
        QSqlQuery record(db);
        // The whole migration goes to the server in one exec, as plain text without bound values,
        // because a prepared statement can hold only a single command. The order of the two
        // conditions matters: the driver has the server prepare the INSERT, which needs
        // lanetimer.schema_version to exist, and on an empty database it is migration 1, run just
        // before, that creates it. When the text fails, the INSERT is not prepared at all.
        if (!query.exec(QString::fromUtf8(kMigrations[next - 1]))
            || !record.prepare(
                QStringLiteral("INSERT INTO lanetimer.schema_version (version) VALUES (?)"))) {
            // An error in query means the migration's text failed. If it has none, the text ran
            // and preparing the INSERT is what failed. Both are read before the rollback.
            text = query.lastError().isValid() ? query.lastError().text()
                                               : record.lastError().text();
            // Takes back what this migration did up to the error, but not the migrations of
            // earlier passes, which are committed.
            db.rollback();
            // The number is given because one call may run several migrations, for example
            // "migration 6: " followed by the server's message. The message is inserted last on
            // purpose: were it put in before the number, a "%1" within it would be taken for a
            // placeholder. A statement that runs into the session's statement_timeout is reported
            // here as well.
            return fail(error, QStringLiteral("migration %1: %2").arg(next).arg(text));
        }
        // Only the number is bound; applied_at is filled by the column's default.
        record.addBindValue(next);
        // The row is written before the commit, so the migration and its record become visible
        // together or not at all. A commit first would leave, after a crash in between, a changed
        // schema with the old number, and the next call would run the same migration again. The
        // version is the table's primary key, so a number that is already there is refused. Should
        // the connection break during the commit, the call reports a failure even if the server
        // completed it; the next call reads the version and goes on from what it finds.
        if (!record.exec() || !db.commit()) {
            // A failed INSERT leaves its error in record. If record has none, the INSERT went
            // through and the commit failed, whose error is kept by the connection.
            text = record.lastError().isValid() ? record.lastError().text() : db.lastError().text();
            // Its result is not looked at: the message to report is already in text, and a
            // connection that has broken off cannot roll back anyway, which the server then does
            // by itself.
            db.rollback();
            // The call stops at the first failure and does not try the next migration, which would
            // expect what this one was to create. When the insert and the commit succeed, the loop
            // goes round again instead, with a new transaction and a new wait for the lock.
            return fail(error, QStringLiteral("migration %1: %2").arg(next).arg(text));
        }
    }
}
