#!/usr/bin/env bash
# Two sites feed one central PostgreSQL database while simulated cars drive through their lanes;
# one site loses its way to the server for a while and catches up when it is back. At the end
# the cross-site report is written and every site's cars are counted on both sides.
#
#   scripts/central-demo.sh [BUILD_DIR] [OUT_DIR]
#
# Displays :73 and :74; DEMO_OFFLINE_S sets how long site A is cut off (default 60).
set -euo pipefail

HERE=$(cd "$(dirname "$0")/.." && pwd)
"$HERE/scripts/deps.sh" demo
BUILD=$(cd "${1:-$HERE/build}" && pwd)
OUT=${2:-/tmp/lanetimer-central-demo}
EXE="$BUILD/src/app/lanetimer"
PGBIN=/usr/lib/postgresql/15/bin
OFFLINE_S=${DEMO_OFFLINE_S:-60}
ADMIN=lanetimer_admin
ADMIN_PW=adm1n-demo
SITE_A='Köln "Hbf" <b>Süd</b> Москва'
SITE_B='Bonn Mitte'
LANE='Linie 1'

rm -rf "$OUT"
mkdir -p "$OUT"
WORK=$(mktemp -d /tmp/lanetimer-demo-XXXXXX)
chmod 755 "$WORK"
DATA="$WORK/data"
SOCK="$WORK/socket"
# Site A reaches the server through a path of its own, so that it alone can be cut off.
PATH_A="$WORK/path-a"
PIDS=()

log() { printf '%s %s\n' "$(date +%H:%M:%S)" "$*" | tee -a "$OUT/demo.log"; }

asOwner() {
    if [ "$(id -u)" = 0 ]; then runuser -u nobody -- "$@"; else "$@"; fi
}

cleanup() {
    for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
    sleep 1
    [ -f "$DATA/postmaster.pid" ] && asOwner "$PGBIN/pg_ctl" -D "$DATA" -m fast -w stop >/dev/null 2>&1 || true
    rm -rf "$WORK"
}
trap cleanup EXIT

admin() { PGPASSWORD=$ADMIN_PW psql -X -q -v ON_ERROR_STOP=1 -h "$SOCK" -U $ADMIN "$@"; }

# --- the server, as the tests start it: initdb as an unprivileged user, a Unix socket only
mkdir -p "$SOCK"
printf '%s\n' "$ADMIN_PW" >"$WORK/pw"
[ "$(id -u)" = 0 ] && chown -R nobody "$WORK"
asOwner "$PGBIN/initdb" -D "$DATA" -U $ADMIN --pwfile="$WORK/pw" --auth-local=scram-sha-256 \
    --auth-host=scram-sha-256 -E UTF8 --locale=C.UTF-8 --no-sync >"$OUT/initdb.log"
rm -f "$WORK/pw"
cat >>"$DATA/postgresql.conf" <<EOF
listen_addresses = ''
unix_socket_directories = '$SOCK'
lc_messages = 'C.UTF-8'
EOF
asOwner "$PGBIN/pg_ctl" -D "$DATA" -l "$WORK/server.log" -w start >/dev/null
ln -s "$SOCK" "$PATH_A"
log "server up, socket $SOCK"

admin -d postgres -c "CREATE DATABASE kette"
PGPASSWORD=$ADMIN_PW "$EXE" --central-migrate --host "$SOCK" --database kette --user $ADMIN \
    | tee -a "$OUT/demo.log"
admin -d kette <<'EOF'
CREATE USER filiale_a PASSWORD 'a-pw' IN ROLE lanetimer_site;
CREATE USER filiale_b PASSWORD 'b-pw' IN ROLE lanetimer_site;
CREATE USER auswertung PASSWORD 'r-pw' IN ROLE lanetimer_report;
EOF
# Each site login hands in its own site's cars only.
printf '%s\n' "INSERT INTO lanetimer.site_logins (login, site) VALUES ('filiale_a', :'site_a'), ('filiale_b', :'site_b');" \
    | admin -d kette -v site_a="$SITE_A" -v site_b="$SITE_B"

# --- two sites, each with a home of its own (settings, history, lock)
site_home() { # name host user password site
    local home="$WORK/home-$1"
    mkdir -p "$home/.config/Chronavik"
    # The passwords come from libpq's password file, which only the user may read.
    printf '*:*:kette:%s:%s\n*:*:kette:auswertung:r-pw\n' "$3" "$4" >"$home/.pgpass"
    chmod 600 "$home/.pgpass"
    SITE="$5" HOST="$2" USER_="$3" python3 - "$home/.config/Chronavik/lanetimer.conf" <<'EOF'
import configparser, os, sys
ini = configparser.RawConfigParser()
ini.optionxform = str
ini['Central'] = {
    'Host': os.environ['HOST'], 'Port': '5432', 'Database': 'kette', 'User': os.environ['USER_'],
    # QSettings reads a quoted value as it stands, quotes and all else kept.
    'Site': '"' + os.environ['SITE'].replace('\\', '\\\\').replace('"', '\\"') + '"',
    'Lane': '"Linie 1"', 'SslMode': 'disable', 'ReportUser': 'auswertung',
}
# The driven cars take a few seconds each: under the default minimum total they would all be
# implausible, counted nowhere and never sent.
ini['Figures'] = {'MinimumTotal': '0'}
with open(sys.argv[1], 'w') as f:
    ini.write(f)
EOF
    echo "$home"
}
HOME_A=$(site_home a "$PATH_A" filiale_a a-pw "$SITE_A")
HOME_B=$(site_home b "$SOCK" filiale_b b-pw "$SITE_B")

start_xvfb() {
    if ! xdpyinfo -display ":$1" >/dev/null 2>&1; then
        Xvfb ":$1" -screen 0 1400x900x24 -nolisten tcp >/dev/null 2>&1 &
        PIDS+=($!)
        sleep 1
    fi
}
start_xvfb 73
start_xvfb 74

start_site() { # home display seed [more options]
    local home=$1 display=$2
    shift 2
    # A copy of the program of its own: the backup file is written beside the program.
    [ -x "$home/bin/lanetimer" ] || { mkdir -p "$home/bin" && cp "$EXE" "$home/bin/"; }
    env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_RUNTIME_DIR HOME="$home" DISPLAY=":$display" \
        PGPASSFILE="$home/.pgpass" QT_QPA_PLATFORM=xcb "$home/bin/lanetimer" "$@" \
        >>"$home/run.log" 2>&1 &
    echo $!
}

# The programs are not this shell's children (started in a command substitution).
stop_site() {
    kill -TERM "$1" 2>/dev/null || true
    for _ in $(seq 1 100); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.2; done
    log "pid $1 did not end"
    return 1
}

shot() { # display name
    import -display ":$1" -window root "$OUT/$2.png"
    log "screenshot $2.png"
}

history_of() { echo "$1/.local/share/Chronavik/lanetimer/lanetimer-Historie.sqlite"; }

outbox() { sqlite3 "file:$(history_of "$1")?mode=ro" "SELECT count(*) FROM outbox" 2>/dev/null || echo "?"; }

# --- serve cars: one event every 300 ms, a car every few seconds
PID_A=$(start_site "$HOME_A" 73 --drive-simulated-cars=11 --drive-interval=300)
PID_B=$(start_site "$HOME_B" 74 --drive-simulated-cars=22 --drive-interval=300)
PIDS+=("$PID_A" "$PID_B")
log "sites started: A pid $PID_A on :73, B pid $PID_B on :74"
sleep 20
shot 73 a-connected
shot 74 b-connected

# --- cut site A off: its path to the server goes, its session is ended
rm "$PATH_A"
admin -d kette -t -c "SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE usename = 'filiale_a'" >/dev/null
log "site A cut off for ${OFFLINE_S}s"
sleep $((OFFLINE_S / 2))
log "site A outbox: $(outbox "$HOME_A") waiting"
sleep $((OFFLINE_S - OFFLINE_S / 2))
log "site A outbox: $(outbox "$HOME_A") waiting"
shot 73 a-cut-off

# --- back, while a long report holds the car table: the site is connected and its cars wait
PGAPPNAME=demo-lock admin -d kette -c "BEGIN; LOCK TABLE lanetimer.cars IN ACCESS EXCLUSIVE MODE; SELECT pg_sleep(150); COMMIT;" \
    >/dev/null 2>&1 &
sleep 1
ln -s "$SOCK" "$PATH_A"
log "site A's path is back; the car table is locked"
for _ in $(seq 1 120); do
    waiting=$(admin -d kette -t -A -c "SELECT count(*) FROM pg_stat_activity WHERE usename = 'filiale_a' AND wait_event_type = 'Lock'")
    [ "$waiting" = 1 ] && break
    sleep 1
done
log "site A is connected and waits for the table"
sleep 3
shot 73 a-waiting
shot 74 b-waiting
log "site A outbox: $(outbox "$HOME_A") waiting"
admin -d kette -t -c "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE application_name = 'demo-lock'" >/dev/null
log "lock released"
sleep 10
shot 73 a-drained
shot 74 b-drained
log "site A outbox: $(outbox "$HOME_A") waiting"

# --- end of the day: the sites close; started once more without traffic, they send the rest
stop_site "$PID_A"
stop_site "$PID_B"
log "sites closed; outboxes A $(outbox "$HOME_A"), B $(outbox "$HOME_B")"
PID_A=$(start_site "$HOME_A" 73)
PID_B=$(start_site "$HOME_B" 74)
PIDS+=("$PID_A" "$PID_B")
for _ in $(seq 1 60); do
    [ "$(outbox "$HOME_A")" = 0 ] && [ "$(outbox "$HOME_B")" = 0 ] && break
    sleep 1
done
sleep 3
shot 73 a-final
# The statistics of every site, as site A's manager sees them (button and list where they are
# drawn on this screen).
DISPLAY=:73 xdotool mousemove 714 171 click 1
sleep 4
DISPLAY=:73 xdotool mousemove 513 21 click 1
sleep 1
DISPLAY=:73 xdotool key Down Return
sleep 6
shot 73 a-statistics-all-sites
stop_site "$PID_A"
stop_site "$PID_B"
log "outboxes A $(outbox "$HOME_A"), B $(outbox "$HOME_B")"

# --- every car once: count and checksum per site, local history against the centre
DAY=$(date +%F)
compare() { # home site
    local db
    db=$(history_of "$1")
    local l c
    l=$(sqlite3 "file:$db?mode=ro" "SELECT count(*) || ' ' || (SELECT group_concat(line, ',') FROM (SELECT c.id || '|' || c.total_ms AS line FROM cars c WHERE c.deleted = 0 AND trim(c.total) <> '' ORDER BY line)) FROM cars c WHERE c.deleted = 0 AND trim(c.total) <> ''")
    local lc=${l%% *} ll=${l#* }
    lsum=$(printf '%s' "$ll" | md5sum | cut -c1-32)
    c=$(printf '%s\n' "SELECT count(*), md5(coalesce(string_agg(car_id || '|' || total_ms, ',' ORDER BY (car_id || '|' || total_ms) COLLATE \"C\"), '')) FROM lanetimer.cars WHERE site = :'site' AND NOT removed;" \
        | admin -d kette -t -A -F ' ' -v site="$2")
    local removed
    removed=$(printf '%s\n' "SELECT count(*) FROM lanetimer.cars WHERE site = :'site' AND removed;" \
        | admin -d kette -t -A -v site="$2")
    log "site [$2]: local $lc cars md5 $lsum | central ${c% *} cars md5 ${c#* } | corrections at the centre: $removed"
    [ "$lc" = "${c% *}" ] && [ "$lsum" = "${c#* }" ]
}
ok=0
compare "$HOME_A" "$SITE_A" || ok=1
compare "$HOME_B" "$SITE_B" || ok=1
admin -d kette -t -A -c "SELECT count(*) FROM (SELECT site, lane, day, car_id FROM lanetimer.cars GROUP BY 1, 2, 3, 4 HAVING count(*) > 1) d" \
    | { read -r dup; log "keys held twice at the centre: $dup"; }

# --- the cross-site report, looked at as a manager would
PGPASSWORD=r-pw "$EXE" --report --from "$DAY" --host "$SOCK" --database kette --user auswertung \
    --out "$OUT/report" | tee -a "$OUT/demo.log"
HTML=$(ls "$OUT"/report/*.html)
XLSX=$(ls "$OUT"/report/*.xlsx)
chromium --headless --no-sandbox --disable-gpu --hide-scrollbars --window-size=1100,1600 \
    --screenshot="$OUT/report-page.png" "file://$HTML" >/dev/null 2>&1
log "report page screenshot report-page.png"
LOPROFILE="$WORK/lo"
soffice -env:UserInstallation="file://$LOPROFILE" --headless --convert-to pdf --outdir "$OUT" "$XLSX" >/dev/null 2>&1
soffice -env:UserInstallation="file://$LOPROFILE" --headless --convert-to csv:"Text - txt - csv (StarCalc)":44,34,76,1,,0,false,true,false,false,false,-1 \
    --outdir "$OUT/csv" "$XLSX" >/dev/null 2>&1
log "workbook read back: $(ls "$OUT"/csv | tr '\n' ' ')"
# The workbook's sheet of sites and lanes, as LibreOffice reads it, against the local histories.
for pair in "$HOME_A|$SITE_A" "$HOME_B|$SITE_B"; do
    home=${pair%%|*}
    site=${pair#*|}
    local_count=$(sqlite3 "file:$(history_of "$home")?mode=ro" "SELECT count(*) FROM cars WHERE deleted = 0 AND trim(total) <> ''")
    book_count=$(SITE="$site" python3 -c '
import csv, glob, os, sys
rows = list(csv.reader(open(glob.glob(sys.argv[1] + "/*-Linien.csv")[0], encoding="utf-8")))
print(sum(int(r[2]) for r in rows[1:] if r[0] == os.environ["SITE"]))' "$OUT/csv")
    log "workbook [$site]: $book_count cars, local history: $local_count"
    [ "$book_count" = "$local_count" ] || ok=1
done
log "result: $([ $ok = 0 ] && echo 'every car once' || echo MISMATCH)"
exit $ok
