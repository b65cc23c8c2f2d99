<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="de_DE">
<context>
    <name>ArchiveModel</name>
    <message>
        <source>(aktuell)</source>
        <translation>(current)</translation>
    </message>
    <message>
        <source>Tag</source>
        <translation>Day</translation>
    </message>
    <message>
        <source>Fahrzeuge</source>
        <translation>Cars</translation>
    </message>
    <message>
        <source>Durchschnitt</source>
        <translation>Average</translation>
    </message>
    <message>
        <source>Anteil im Ziel</source>
        <translation>Share within target</translation>
    </message>
</context>
<context>
    <name>ArchiveWindow</name>
    <message>
        <source>Archiv</source>
        <translation>Archive</translation>
    </message>
    <message>
        <source>Entfernte Fahrzeuge</source>
        <translation>Removed cars</translation>
    </message>
    <message>
        <source>Nr.</source>
        <translation>No.</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>Gesamtzeit</source>
        <translation>Total time</translation>
    </message>
    <message>
        <source>Grund</source>
        <translation>Reason</translation>
    </message>
    <message>
        <source>Entfernt</source>
        <translation>Removed</translation>
    </message>
    <message>
        <source>Zurückholen</source>
        <translation>Bring back</translation>
    </message>
    <message>
        <source>Das gewählte entfernte Fahrzeug kommt an seinen Platz im Protokoll zurück und zählt wieder.</source>
        <translation>The selected removed car returns to its place in the log and counts again.</translation>
    </message>
    <message>
        <source>Neues Protokoll jeden Tag</source>
        <translation>New log every day</translation>
    </message>
    <message>
        <source>Wiederherstellen</source>
        <translation>Restore</translation>
    </message>
    <message>
        <source>Das gewählte Protokoll wird wieder das laufende; das laufende kommt ins Archiv.</source>
        <translation>The selected log becomes the current one again; the current one goes into the archive.</translation>
    </message>
    <message>
        <source>Protokoll importieren…</source>
        <translation>Import log…</translation>
    </message>
    <message>
        <source>Die Fahrzeuge einer Protokolldatei einem Tag zuordnen und mitzählen; schon vorhandene Fahrzeuge werden nicht doppelt übernommen.</source>
        <translation>Assign the cars of a log file to a day and count them; cars already held are not taken twice.</translation>
    </message>
    <message>
        <source>Schließen</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Kein Protokoll gewählt</source>
        <translation>No log selected</translation>
    </message>
    <message>
        <source>Protokoll vom %1: %2 Fahrzeug</source>
        <translation>Log of %1: %2 car</translation>
    </message>
    <message>
        <source>Protokoll vom %1: %2 Fahrzeuge</source>
        <translation>Log of %1: %2 cars</translation>
    </message>
    <message>
        <source>, %1 nicht gezählt</source>
        <translation>, %1 not counted</translation>
    </message>
    <message>
        <source>Entfernte Fahrzeuge: %1</source>
        <translation>Removed cars: %1</translation>
    </message>
    <message>
        <source>Protokoll importieren</source>
        <translation>Import log</translation>
    </message>
    <message>
        <source>Die Datei %1 nennt keinen Tag. An welchem Tag begann das Protokoll?</source>
        <translation>The file %1 names no day. On which day did the log begin?</translation>
    </message>
    <message>
        <source>Tag:</source>
        <translation>Day:</translation>
    </message>
    <message>
        <source>Importieren</source>
        <translation>Import</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>1 Fahrzeug zum %1 importiert</source>
        <translation>1 car imported into %1</translation>
    </message>
    <message>
        <source>%1 Fahrzeuge zum %2 importiert</source>
        <translation>%1 cars imported into %2</translation>
    </message>
    <message>
        <source>, 1 Fahrzeug war schon vorhanden</source>
        <translation>, 1 car was already there</translation>
    </message>
    <message>
        <source>, %1 Fahrzeuge waren schon vorhanden</source>
        <translation>, %1 cars were already there</translation>
    </message>
</context>
<context>
    <name>BoardSettingsDialog</name>
    <message>
        <source>Anzeigetafel</source>
        <translation>Board</translation>
    </message>
    <message>
        <source>Anzeigetafel im Browser</source>
        <translation>Board in the browser</translation>
    </message>
    <message>
        <source>Im Netzwerk der Filiale anbieten</source>
        <translation>Offer on the site&apos;s network</translation>
    </message>
    <message>
        <source>Telefone und Büro-PCs zeigen die Anzeigetafel unter http://&lt;dieser PC&gt;:&lt;Port&gt;/?token=&lt;Zugangsschlüssel&gt;; ohne den Schlüssel zeigt lanetimer nichts.</source>
        <translation>Phones and office PCs show the board at http://&lt;this PC&gt;:&lt;port&gt;/?token=&lt;access key&gt;; without the key lanetimer shows nothing.</translation>
    </message>
    <message>
        <source>Neu</source>
        <translation>New</translation>
    </message>
    <message>
        <source>Einen neuen Zugangsschlüssel erzeugen</source>
        <translation>Make a new access key</translation>
    </message>
    <message>
        <source>Schlüssel anzeigen</source>
        <translation>Show key</translation>
    </message>
    <message>
        <source>Port:</source>
        <translation>Port:</translation>
    </message>
    <message>
        <source>Zugangsschlüssel:</source>
        <translation>Access key:</translation>
    </message>
    <message>
        <source>Alarme</source>
        <translation>Alerts</translation>
    </message>
    <message>
        <source>Fahrzeug über der Bedienungszeit</source>
        <translation>Car over the service time</translation>
    </message>
    <message>
        <source>Warteschlange ab</source>
        <translation>Queue from</translation>
    </message>
    <message>
        <source> Fahrzeugen</source>
        <translation> cars</translation>
    </message>
    <message>
        <source>Lichtschranke blockiert oder ohne Signal</source>
        <translation>Light barrier blocked or without signal</translation>
    </message>
    <message>
        <source>Alarme mit Ton</source>
        <translation>Alerts with sound</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>BoardWindow</name>
    <message>
        <source>Fahrzeug %1 über der Bedienungszeit</source>
        <translation>Car %1 over the service time</translation>
    </message>
    <message>
        <source>Warteschlange: %1 Fahrzeuge</source>
        <translation>Queue: %1 cars</translation>
    </message>
    <message>
        <source>Lichtschranke: %1</source>
        <translation>Light barrier: %1</translation>
    </message>
    <message>
        <source>Platz %1 von %2</source>
        <translation>Place %1 of %2</translation>
    </message>
    <message>
        <source>Anzeigetafel</source>
        <translation>Board</translation>
    </message>
    <message>
        <source>Ganzer Tag</source>
        <translation>Whole day</translation>
    </message>
    <message>
        <source>Anzeigetafel – %1</source>
        <translation>Board – %1</translation>
    </message>
    <message>
        <source>Fahrzeuge</source>
        <translation>Cars</translation>
    </message>
    <message>
        <source>Im Ziel</source>
        <translation>Within target</translation>
    </message>
    <message>
        <source>Durchschnitt</source>
        <translation>Average</translation>
    </message>
    <message>
        <source>Median</source>
        <translation>Median</translation>
    </message>
    <message>
        <source>%1:  Ø %2   Median %3   Im Ziel %4</source>
        <translation>%1:  Ø %2   median %3   within target %4</translation>
    </message>
    <message>
        <source>Fahrspur</source>
        <translation>Lane</translation>
    </message>
    <message>
        <source>Keine Fahrzeuge in der Spur</source>
        <translation>No cars in the lane</translation>
    </message>
    <message>
        <source>Fahrzeug %1 · am Schalter</source>
        <translation>Car %1 · at the window</translation>
    </message>
    <message>
        <source>Fahrzeug %1</source>
        <translation>Car %1</translation>
    </message>
    <message>
        <source>Fahrzeuge je Stunde</source>
        <translation>Cars per hour</translation>
    </message>
    <message>
        <source>Letzte Stunde</source>
        <translation>Last hour</translation>
    </message>
    <message>
        <source>vor 60 min</source>
        <translation>60 min ago</translation>
    </message>
    <message>
        <source>jetzt</source>
        <translation>now</translation>
    </message>
</context>
<context>
    <name>CentralCommand</name>
    <message>
        <source>lanetimer misst die Zeiten einer Fahrspur. Ohne Optionen startet das Programm; diese Optionen arbeiten mit der Datenbank der Zentrale, ohne Fenster.
Ohne --host, --port, --database und --user gelten die Einstellungen der Zentrale dieses Benutzers; das Passwort kommt dann aus PGPASSWORD oder ~/.pgpass, nie von der Befehlszeile.</source>
        <translation>lanetimer times the cars of a drive-through lane. Without options the program starts; these options work with the head office&apos;s database, without a window.
Without --host, --port, --database and --user this user&apos;s head office settings apply; the password then comes from PGPASSWORD or ~/.pgpass, never from the command line.</translation>
    </message>
    <message>
        <source>Zeigt diese Hilfe.</source>
        <translation>Shows this help.</translation>
    </message>
    <message>
        <source>Schreibt den Filialvergleich als Webseite und Arbeitsmappe.</source>
        <translation>Writes the site ranking as a web page and a workbook.</translation>
    </message>
    <message>
        <source>Bringt das Schema der Zentrale auf den Stand dieses Programms.</source>
        <translation>Brings the head office&apos;s schema up to this program&apos;s version.</translation>
    </message>
    <message>
        <source>Erster Tag</source>
        <translation>First day</translation>
    </message>
    <message>
        <source>Letzter Tag</source>
        <translation>Last day</translation>
    </message>
    <message>
        <source>Zielordner</source>
        <translation>Output folder</translation>
    </message>
    <message>
        <source>Server</source>
        <translation>Server</translation>
    </message>
    <message>
        <source>Port</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>Datenbank</source>
        <translation>Database</translation>
    </message>
    <message>
        <source>Benutzer</source>
        <translation>User</translation>
    </message>
    <message>
        <source>Verschlüsselung: disable, allow, prefer, require, verify-ca oder verify-full (mit --ca-cert: verify-full, wenn nicht angegeben)</source>
        <translation>Encryption: disable, allow, prefer, require, verify-ca or verify-full (with --ca-cert: verify-full when not given)</translation>
    </message>
    <message>
        <source>CA-Zertifikat der Kette (PEM), gegen das das Zertifikat des Servers geprüft wird</source>
        <translation>The chain&apos;s CA certificate (PEM) that the server&apos;s certificate is checked against</translation>
    </message>
    <message>
        <source>Anteil nicht gezählter Fahrzeuge in Prozent, ab dem eine Filiale auffällig ist (Vorgabe: %1)</source>
        <translation>Share of cars not counted, in percent, from which a site is flagged (default: %1)</translation>
    </message>
    <message>
        <source>Entweder --report oder --central-migrate angeben.</source>
        <translation>Give either --report or --central-migrate.</translation>
    </message>
    <message>
        <source>Port ungültig: </source>
        <translation>Invalid port: </translation>
    </message>
    <message>
        <source>Unbekannte Verschlüsselung: </source>
        <translation>Unknown encryption: </translation>
    </message>
    <message>
        <source>Keine Zentrale eingestellt (Server, Datenbank und Benutzer fehlen).</source>
        <translation>No head office set up (server, database and user are missing).</translation>
    </message>
    <message>
        <source>Anteil ungültig (0 bis 100): </source>
        <translation>Invalid share (0 to 100): </translation>
    </message>
    <message>
        <source>Zeitraum ungültig: --from YYYY-MM-DD [--to YYYY-MM-DD], --to nicht vor --from.</source>
        <translation>Invalid period: --from YYYY-MM-DD [--to YYYY-MM-DD], --to not before --from.</translation>
    </message>
    <message>
        <source>Migration fehlgeschlagen: </source>
        <translation>Migration failed: </translation>
    </message>
    <message>
        <source>Schema der Zentrale: Version </source>
        <translation>Head office schema: version </translation>
    </message>
    <message>
        <source>Bericht fehlgeschlagen: </source>
        <translation>Report failed: </translation>
    </message>
    <message>
        <source>Bericht nicht geschrieben: </source>
        <translation>Report not written: </translation>
    </message>
</context>
<context>
    <name>CentralSettingsDialog</name>
    <message>
        <source>Keine Verschlüsselung</source>
        <translation>No encryption</translation>
    </message>
    <message>
        <source>Nur wenn der Server sie verlangt</source>
        <translation>Only when the server demands it</translation>
    </message>
    <message>
        <source>Wenn der Server sie anbietet</source>
        <translation>When the server offers it</translation>
    </message>
    <message>
        <source>Immer verschlüsseln</source>
        <translation>Always encrypt</translation>
    </message>
    <message>
        <source>Immer, Zertifikat prüfen</source>
        <translation>Always, check the certificate</translation>
    </message>
    <message>
        <source>Immer, Zertifikat und Servername prüfen</source>
        <translation>Always, check the certificate and the server&apos;s name</translation>
    </message>
    <message>
        <source>Zentrale</source>
        <translation>Head office</translation>
    </message>
    <message>
        <source>Datei der Kette (PEM)</source>
        <translation>The chain&apos;s file (PEM)</translation>
    </message>
    <message>
        <source>CA-Zertifikat wählen</source>
        <translation>Choose CA certificate</translation>
    </message>
    <message>
        <source>Zertifikate (*.crt *.pem);;Alle Dateien (*)</source>
        <translation>Certificates (*.crt *.pem);;All files (*)</translation>
    </message>
    <message>
        <source>wie Benutzer</source>
        <translation>as user</translation>
    </message>
    <message>
        <source>Ohne Server, Datenbank, Benutzer, Filiale und Linie sendet lanetimer nichts an die Zentrale.</source>
        <translation>Without server, database, user, site and lane lanetimer sends nothing to the head office.</translation>
    </message>
    <message>
        <source>Server:</source>
        <translation>Server:</translation>
    </message>
    <message>
        <source>Port:</source>
        <translation>Port:</translation>
    </message>
    <message>
        <source>Datenbank:</source>
        <translation>Database:</translation>
    </message>
    <message>
        <source>Benutzer:</source>
        <translation>User:</translation>
    </message>
    <message>
        <source>Passwort:</source>
        <translation>Password:</translation>
    </message>
    <message>
        <source>Verschlüsselung:</source>
        <translation>Encryption:</translation>
    </message>
    <message>
        <source>CA-Zertifikat:</source>
        <translation>CA certificate:</translation>
    </message>
    <message>
        <source>Filiale:</source>
        <translation>Site:</translation>
    </message>
    <message>
        <source>Linie:</source>
        <translation>Lane:</translation>
    </message>
    <message>
        <source>Auswertung, Benutzer:</source>
        <translation>Reporting, user:</translation>
    </message>
    <message>
        <source>Auswertung, Passwort:</source>
        <translation>Reporting, password:</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Diese Linie hat 1 Fahrzeug von vor der Einrichtung der Zentrale. Soll es ebenfalls an die Zentrale gesendet werden?</source>
        <translation>This lane has 1 car from before the head office was set up. Should it be sent to the head office as well?</translation>
    </message>
    <message>
        <source>Diese Linie hat %1 Fahrzeuge von vor der Einrichtung der Zentrale. Sollen sie ebenfalls an die Zentrale gesendet werden?</source>
        <translation>This lane has %1 cars from before the head office was set up. Should they be sent to the head office as well?</translation>
    </message>
    <message>
        <source>Senden</source>
        <translation>Send</translation>
    </message>
    <message>
        <source>Nicht senden</source>
        <translation>Don&apos;t send</translation>
    </message>
</context>
<context>
    <name>ClockTimeEdit</name>
    <message>
        <source>HH:MM</source>
        <translation>HH:MM</translation>
    </message>
</context>
<context>
    <name>DaypartDialog</name>
    <message>
        <source>allgemein</source>
        <translation>general</translation>
    </message>
    <message>
        <source>allgemein: das Ziel der Einstellungen gilt</source>
        <translation>general: the settings&apos; target applies</translation>
    </message>
    <message>
        <source>Tageszeiten</source>
        <translation>Dayparts</translation>
    </message>
    <message>
        <source>Jede Tageszeit reicht bis zum Beginn der nächsten; die letzte reicht über Mitternacht bis zur ersten. Ein Fahrzeug wird an den Zielen der Tageszeit seiner Bestellung gemessen.</source>
        <translation>Each daypart lasts until the next one begins; the last lasts past midnight until the first. A car is measured against the targets of the daypart of its order.</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Beginn</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>Bedienungszeit</source>
        <translation>Service time</translation>
    </message>
    <message>
        <source>Ziel Zeit 1</source>
        <translation>Target time 1</translation>
    </message>
    <message>
        <source>Ziel Zeit 2</source>
        <translation>Target time 2</translation>
    </message>
    <message>
        <source>Tageszeit hinzufügen</source>
        <translation>Add daypart</translation>
    </message>
    <message>
        <source>Tageszeit entfernen</source>
        <translation>Remove daypart</translation>
    </message>
    <message>
        <source>Vorgaben</source>
        <translation>Defaults</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Jede Tageszeit braucht einen Namen und einen eigenen Beginn, eine Uhrzeit wie 18:30.</source>
        <translation>Each daypart needs a name and a start of its own, a time of day like 18:30.</translation>
    </message>
</context>
<context>
    <name>FigureSettingsDialog</name>
    <message>
        <source>kein Ziel</source>
        <translation>no target</translation>
    </message>
    <message>
        <source>aus</source>
        <translation>off</translation>
    </message>
    <message>
        <source>Eine kürzere Unterbrechung der Lichtschranke %1 zählt nicht als Fahrzeug (etwa 8000 ms an der Bestellung, 4000 ms an der Kasse)</source>
        <translation>A shorter interruption of the light barrier %1 does not count as a car (about 8000 ms at the order point, 4000 ms at the window)</translation>
    </message>
    <message>
        <source>Auswertung</source>
        <translation>Figures</translation>
    </message>
    <message>
        <source>Fahrzeuge, die vor dieser Uhrzeit bestellen, zählen zum Vortag (für Filialen, die nach Mitternacht geöffnet haben)</source>
        <translation>Cars that order before this time count for the day before (for sites open after midnight)</translation>
    </message>
    <message>
        <source>Ein Fahrzeug mit kürzerer Gesamtzeit gilt als unplausibel (etwa eine flackernde Lichtschranke): es bleibt grau im Protokoll und zählt in keiner Auswertung</source>
        <translation>A car with a shorter total time is implausible (a flickering light barrier, say): it stays grey in the log and counts in no figures</translation>
    </message>
    <message>
        <source>Ein Tag, an dem mehr Fahrzeuge nicht gezählt werden (unplausibel, ohne Bedienung, vorgezogen, entfernt), heißt in den Auswertungen „auffällig“</source>
        <translation>A day on which more cars are not counted (implausible, without service, pulled forward, removed) is “flagged” in the figures</translation>
    </message>
    <message>
        <source>an der Bestellung</source>
        <translation>at the order point</translation>
    </message>
    <message>
        <source>an der Kasse</source>
        <translation>at the window</translation>
    </message>
    <message>
        <source>Geschäftstag beginnt um:</source>
        <translation>Business day begins at:</translation>
    </message>
    <message>
        <source>Ziel Zeit 1:</source>
        <translation>Target time 1:</translation>
    </message>
    <message>
        <source>Ziel Zeit 2:</source>
        <translation>Target time 2:</translation>
    </message>
    <message>
        <source>Mindestgesamtzeit:</source>
        <translation>Minimum total time:</translation>
    </message>
    <message>
        <source>Auffällig ab nicht gezählten:</source>
        <translation>Flagged from not counted:</translation>
    </message>
    <message>
        <source>Mindestunterbrechung Bestellung:</source>
        <translation>Minimum interruption, order:</translation>
    </message>
    <message>
        <source>Mindestunterbrechung Kasse:</source>
        <translation>Minimum interruption, window:</translation>
    </message>
    <message>
        <source>Das Ziel der Gesamtzeit ist die Bedienungszeit der Einstellungen. Eine Tageszeit kann eigene Ziele haben (Statistik, Tageszeiten...).</source>
        <translation>The total time&apos;s target is the service time of the settings. A daypart can have targets of its own (Statistics, Dayparts...).</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>FileTypeNames</name>
    <message>
        <source>Textdatei</source>
        <translation>Text file</translation>
    </message>
    <message>
        <source>MS Word</source>
        <translation>MS Word</translation>
    </message>
    <message>
        <source>Webseite</source>
        <translation>Web page</translation>
    </message>
</context>
<context>
    <name>HelpWindow</name>
    <message>
        <source>Hilfe</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>&lt;h2&gt;Hilfe&lt;/h2&gt;&lt;p&gt;Die Hilfedatei %1 wurde nicht gefunden.&lt;/p&gt;</source>
        <translation>&lt;h2&gt;Help&lt;/h2&gt;&lt;p&gt;The help file %1 was not found.&lt;/p&gt;</translation>
    </message>
</context>
<context>
    <name>HistoryWords</name>
    <message>
        <source>Die Fahrzeughistorie ist von einem anderen Programm gesperrt</source>
        <translation>The car history is locked by another program</translation>
    </message>
    <message>
        <source>Kein Platz für die Fahrzeughistorie: der Datenträger ist voll</source>
        <translation>No room for the car history: the disk is full</translation>
    </message>
    <message>
        <source>Die Fahrzeughistorie ist schreibgeschützt</source>
        <translation>The car history is read-only</translation>
    </message>
    <message>
        <source>Die Datei der Fahrzeughistorie ist keine Datenbank</source>
        <translation>The car history&apos;s file is not a database</translation>
    </message>
    <message>
        <source>Die Datei der Fahrzeughistorie ist beschädigt</source>
        <translation>The car history&apos;s file is damaged</translation>
    </message>
    <message>
        <source>Die Fahrzeughistorie kann nicht geöffnet werden</source>
        <translation>The car history cannot be opened</translation>
    </message>
    <message>
        <source>Die Fahrzeughistorie stammt von einer neueren Programmversion und bleibt unverändert</source>
        <translation>The car history comes from a newer version of the program and is left unchanged</translation>
    </message>
    <message>
        <source>Die Datei der Fahrzeughistorie gehört nicht zu diesem Programm</source>
        <translation>The car history&apos;s file does not belong to this program</translation>
    </message>
    <message>
        <source>Die Fahrzeughistorie ist nicht geöffnet</source>
        <translation>The car history is not open</translation>
    </message>
    <message>
        <source>Die Datei der Fahrzeughistorie fehlt</source>
        <translation>The car history&apos;s file is missing</translation>
    </message>
    <message>
        <source>Das Protokoll %1 ist nicht in der Fahrzeughistorie</source>
        <translation>Log %1 is not in the car history</translation>
    </message>
    <message>
        <source>Das geladene Protokoll fehlt in der Fahrzeughistorie</source>
        <translation>The loaded log is missing from the car history</translation>
    </message>
    <message>
        <source>Das Protokoll ist nicht im Archiv</source>
        <translation>The log is not in the archive</translation>
    </message>
    <message>
        <source>Die Fahrzeughistorie hat kein laufendes Protokoll</source>
        <translation>The car history has no current log</translation>
    </message>
    <message>
        <source>Das Fahrzeug ist nicht mehr entfernt</source>
        <translation>The car is no longer removed</translation>
    </message>
    <message>
        <source>Die Fahrzeughistorie kann nicht geschrieben werden (%1)</source>
        <translation>The car history cannot be written (%1)</translation>
    </message>
    <message>
        <source>. Die Zeiten werden weiter gemessen und wie bisher in der Sicherungsdatei gesichert.</source>
        <translation>. Times are still measured and saved in the backup file as before.</translation>
    </message>
    <message>
        <source>Protokoll mit 1 Fahrzeug archiviert</source>
        <translation>Log with 1 car archived</translation>
    </message>
    <message>
        <source>Protokoll mit %1 Fahrzeugen archiviert</source>
        <translation>Log with %1 cars archived</translation>
    </message>
    <message>
        <source>Protokoll vom %1 wiederhergestellt</source>
        <translation>Log of %1 restored</translation>
    </message>
</context>
<context>
    <name>InfoBox</name>
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>Version 1.1  (25.04.2005)</source>
        <translation>Version 1.1  (25.04.2005)</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Protokoll wird geladen …</source>
        <translation>Loading the log …</translation>
    </message>
    <message>
        <source>Archiv...</source>
        <translation>Archive...</translation>
    </message>
    <message>
        <source>Archiv</source>
        <translation>Archive</translation>
    </message>
    <message>
        <source>Archiv der Protokolle (F5)</source>
        <translation>Archive of the logs (F5)</translation>
    </message>
    <message>
        <source>Protokoll importieren</source>
        <translation>Import log</translation>
    </message>
    <message>
        <source>Die Datei %1 kann nicht gelesen werden.</source>
        <translation>The file %1 cannot be read.</translation>
    </message>
    <message>
        <source>Die Einstellungen der Zentrale konnten nicht gespeichert werden. Sie gelten bis zum Programmende.</source>
        <translation>The head office settings could not be saved. They apply until the program ends.</translation>
    </message>
    <message>
        <source>Die Einstellungen der Auswertung konnten nicht gespeichert werden. Sie gelten bis zum Programmende.</source>
        <translation>The figures settings could not be saved. They apply until the program ends.</translation>
    </message>
    <message>
        <source>Die Einstellungen der Anzeigetafel konnten nicht gespeichert werden. Sie gelten bis zum Programmende.</source>
        <translation>The board settings could not be saved. They apply until the program ends.</translation>
    </message>
    <message>
        <source>Die Einstellungen konnten nicht gespeichert werden.</source>
        <translation>The settings could not be saved.</translation>
    </message>
    <message>
        <source>Anzeigetafel</source>
        <translation>Board</translation>
    </message>
    <message>
        <source>Anzeigetafel...</source>
        <translation>Board...</translation>
    </message>
    <message>
        <source>Anzeigetafel im Browser: ohne Zugangsschlüssel nicht angeboten.</source>
        <translation>Board in the browser: not offered without an access key.</translation>
    </message>
    <message>
        <source>Anzeigetafel im Browser: Port %1 ist belegt.</source>
        <translation>Board in the browser: port %1 is in use.</translation>
    </message>
    <message>
        <source>Anzeigetafel im Browser: Port %1 kann nicht geöffnet werden.</source>
        <translation>Board in the browser: port %1 cannot be opened.</translation>
    </message>
    <message>
        <source>Ohne Bedienung weggefahren</source>
        <translation>Drove off without service</translation>
    </message>
    <message>
        <source>Das älteste wartende Fahrzeug vor der Kasse ist ohne Bedienung weggefahren (F7)</source>
        <translation>The oldest car waiting before the window drove off without service (F7)</translation>
    </message>
    <message>
        <source>Vorgezogen</source>
        <translation>Pulled forward</translation>
    </message>
    <message>
        <source>Das Fahrzeug an der Kasse wurde vor der Bedienung vorgezogen (F8)</source>
        <translation>The car at the window was pulled forward before its service (F8)</translation>
    </message>
    <message>
        <source>Spur</source>
        <translation>Lane</translation>
    </message>
    <message>
        <source>Weggefahrene und vorgezogene Fahrzeuge (F7, F8)</source>
        <translation>Cars that drove off or were pulled forward (F7, F8)</translation>
    </message>
    <message>
        <source>Das Fahrzeug ist zurück im Protokoll und zählt wieder.</source>
        <translation>The car is back in the log and counts again.</translation>
    </message>
    <message>
        <source>Zurückholen geht erst, wenn keine Fahrzeuge in der Spur sind.</source>
        <translation>A car can be brought back only when no cars are in the lane.</translation>
    </message>
    <message>
        <source>Das Fahrzeug konnte nicht zurückgeholt werden: %1</source>
        <translation>The car could not be brought back: %1</translation>
    </message>
    <message>
        <source>Vandrello Restaurant (Bedienungszeiten) 1.1</source>
        <translation>Vandrello Restaurant (Service Times) 1.1</translation>
    </message>
    <message>
        <source>Simulation</source>
        <translation>Simulation</translation>
    </message>
    <message>
        <source>Anschluss der Lichtschranken</source>
        <translation>Port of the light barriers</translation>
    </message>
    <message>
        <source>Hilfe (F1)</source>
        <translation>Help (F1)</translation>
    </message>
    <message>
        <source>Einstellungen (F2)</source>
        <translation>Settings (F2)</translation>
    </message>
    <message>
        <source>Info (F3)</source>
        <translation>Info (F3)</translation>
    </message>
    <message>
        <source>Protokoll speichern unter...</source>
        <translation>Save log as...</translation>
    </message>
    <message>
        <source>Gespeichertes Protokoll laden</source>
        <translation>Load a saved log</translation>
    </message>
    <message>
        <source>Export in MS Excel</source>
        <translation>Export to MS Excel</translation>
    </message>
    <message>
        <source>Export in MS Word</source>
        <translation>Export to MS Word</translation>
    </message>
    <message>
        <source>Als Webseite anzeigen</source>
        <translation>Show as web page</translation>
    </message>
    <message>
        <source>Drucken</source>
        <translation>Print</translation>
    </message>
    <message>
        <source>Leeres Protokoll anfangen</source>
        <translation>Start an empty log</translation>
    </message>
    <message>
        <source>Lichtschranken simulieren</source>
        <translation>Simulate light barriers</translation>
    </message>
    <message>
        <source>Bestellung</source>
        <translation>Order</translation>
    </message>
    <message>
        <source>Weiterfahrt</source>
        <translation>Drive on</translation>
    </message>
    <message>
        <source>Erreichen der Kasse</source>
        <translation>Reach the window</translation>
    </message>
    <message>
        <source>Verlassen</source>
        <translation>Leave</translation>
    </message>
    <message>
        <source>Bedienungszeit:</source>
        <translation>Service time:</translation>
    </message>
    <message>
        <source>Durchschnittszeit</source>
        <translation>Average time</translation>
    </message>
    <message>
        <source>Programm</source>
        <translation>Program</translation>
    </message>
    <message>
        <source>Hilfe</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>Einstellungen</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>Info</source>
        <translation>Info</translation>
    </message>
    <message>
        <source>Zeile entfernen</source>
        <translation>Remove row</translation>
    </message>
    <message>
        <source>Alle leere Zeilen entfernen</source>
        <translation>Remove all empty rows</translation>
    </message>
    <message>
        <source>Filialvergleich</source>
        <translation>Site ranking</translation>
    </message>
    <message>
        <source>Filialvergleich...</source>
        <translation>Site ranking...</translation>
    </message>
    <message>
        <source>Automatischer Bericht: %1</source>
        <translation>Automatic report: %1</translation>
    </message>
    <message>
        <source>Automatisch gespeichert: %1 in %2</source>
        <translation>Saved automatically: %1 in %2</translation>
    </message>
    <message>
        <source>Statistik (F4)</source>
        <translation>Statistics (F4)</translation>
    </message>
    <message>
        <source>Statistik</source>
        <translation>Statistics</translation>
    </message>
    <message>
        <source>Statistik...</source>
        <translation>Statistics...</translation>
    </message>
    <message>
        <source>Keine Excelvorlage unter %1</source>
        <translation>No Excel template at %1</translation>
    </message>
    <message>
        <source>MS Excel ist nicht eingerichtet</source>
        <translation>MS Excel is not set up</translation>
    </message>
    <message>
        <source>Keine Wordvorlage unter %1</source>
        <translation>No Word template at %1</translation>
    </message>
    <message>
        <source>MS Word ist nicht eingerichtet</source>
        <translation>MS Word is not set up</translation>
    </message>
</context>
<context>
    <name>PasswordPrompt</name>
    <message>
        <source>Password:</source>
        <translation>Password:</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>ProtocolColumns</name>
    <message>
        <source>Nr.</source>
        <translation>No.</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>Erreichen</source>
        <translation>Reached</translation>
    </message>
    <message>
        <source>Verlassen</source>
        <translation>Left</translation>
    </message>
    <message>
        <source>Zeit 1</source>
        <translation>Time 1</translation>
    </message>
    <message>
        <source>Zeit 2</source>
        <translation>Time 2</translation>
    </message>
    <message>
        <source>Gesamtzeit</source>
        <translation>Total time</translation>
    </message>
</context>
<context>
    <name>RankingWindow</name>
    <message>
        <source>Filiale</source>
        <translation>Site</translation>
    </message>
    <message>
        <source>Tag</source>
        <translation>Day</translation>
    </message>
    <message>
        <source>Tageszeit</source>
        <translation>Daypart</translation>
    </message>
    <message>
        <source>Schicht</source>
        <translation>Shift</translation>
    </message>
    <message>
        <source>Filialvergleich</source>
        <translation>Site ranking</translation>
    </message>
    <message>
        <source>Woche</source>
        <translation>Week</translation>
    </message>
    <message>
        <source>Monat</source>
        <translation>Month</translation>
    </message>
    <message>
        <source>Davor</source>
        <translation>Earlier</translation>
    </message>
    <message>
        <source>Ein Tag des Zeitraums</source>
        <translation>A day of the period</translation>
    </message>
    <message>
        <source>Danach</source>
        <translation>Later</translation>
    </message>
    <message>
        <source>Heute</source>
        <translation>Today</translation>
    </message>
    <message>
        <source>Aktualisieren</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>Tage dieser Filiale</source>
        <translation>This site&apos;s days</translation>
    </message>
    <message>
        <source>Tageszeiten dieser Filiale</source>
        <translation>This site&apos;s dayparts</translation>
    </message>
    <message>
        <source>Schichten dieser Filiale</source>
        <translation>This site&apos;s shifts</translation>
    </message>
    <message>
        <source>Woche %1/%2 (%3–%4)</source>
        <translation>Week %1/%2 (%3–%4)</translation>
    </message>
    <message>
        <source>Die Zentrale ist nicht erreichbar. Der Filialvergleich kann nicht gelesen werden; die Zeitmessung läuft weiter.</source>
        <translation>The head office cannot be reached. The site ranking cannot be read; the timing goes on.</translation>
    </message>
    <message>
        <source>Die Zentrale hat das Passwort abgelehnt. Bitte die Anmeldung in den Einstellungen der Zentrale prüfen; die Zeitmessung läuft weiter.</source>
        <translation>The head office refused the password. Please check the login in the head office settings; the timing goes on.</translation>
    </message>
    <message>
        <source>Die Zentrale lässt diese Anmeldung den Filialvergleich nicht lesen. Bitte in den Einstellungen der Zentrale eine Anmeldung für Auswertungen eintragen.</source>
        <translation>The head office does not let this login read the site ranking. Please enter a login for reporting in the head office settings.</translation>
    </message>
    <message>
        <source>Die Datenbank der Zentrale ist zu alt für den Filialvergleich (Version %1, benötigt %2).</source>
        <translation>The head office&apos;s database is too old for the site ranking (version %1, needs %2).</translation>
    </message>
    <message>
        <source>Der Filialvergleich kann nicht gelesen werden (%1).</source>
        <translation>The site ranking cannot be read (%1).</translation>
    </message>
    <message>
        <source>Platz nach dem Anteil im Ziel, dann nach dem Mittel der Gesamtzeit. Auffällig (mehr als %1 der Fahrzeuge nicht gezählt) steht hinter allen anderen, denn die Zeiten beruhen auf zu wenigen Fahrzeugen.</source>
        <translation>Placed by the share within target, then by the mean total time. Flagged (more than %1 of the cars not counted) comes after all others, since its times rest on too few cars.</translation>
    </message>
    <message>
        <source>Alle Filialen – %1</source>
        <translation>All sites – %1</translation>
    </message>
    <message>
        <source>Diese Filiale – %1</source>
        <translation>This site – %1</translation>
    </message>
    <message>
        <source>%1: Platz %2 von %3</source>
        <translation>%1: place %2 of %3</translation>
    </message>
    <message>
        <source>Keine Fahrzeuge in diesem Zeitraum.</source>
        <translation>No cars in this period.</translation>
    </message>
    <message>
        <source>Diese Filiale (%1) hat in diesem Zeitraum keine Fahrzeuge in der Zentrale.</source>
        <translation>This site (%1) has no cars at the head office in this period.</translation>
    </message>
    <message>
        <source>Platz</source>
        <translation>Place</translation>
    </message>
    <message>
        <source>Fahrzeuge</source>
        <translation>Cars</translation>
    </message>
    <message>
        <source>Anteil im Ziel</source>
        <translation>Share within target</translation>
    </message>
    <message>
        <source>Mittel</source>
        <translation>Mean</translation>
    </message>
    <message>
        <source>90 %</source>
        <translation>90 %</translation>
    </message>
    <message>
        <source>Nicht gezählt</source>
        <translation>Not counted</translation>
    </message>
</context>
<context>
    <name>RemovalReasonDialog</name>
    <message>
        <source>Fehlmessung</source>
        <translation>Mismeasured</translation>
    </message>
    <message>
        <source>Testfahrzeug</source>
        <translation>Test vehicle</translation>
    </message>
    <message>
        <source>doppelt erfasst</source>
        <translation>recorded twice</translation>
    </message>
    <message>
        <source>Sonstiges</source>
        <translation>Other</translation>
    </message>
    <message>
        <source>Zeile entfernen</source>
        <translation>Remove row</translation>
    </message>
    <message>
        <source>Warum wird das Fahrzeug entfernt? Es bleibt mit dem Grund im Archiv und zählt in keiner Auswertung.</source>
        <translation>Why is the car removed? It stays in the archive with the reason and counts in no figures.</translation>
    </message>
    <message>
        <source>Grund</source>
        <translation>Reason</translation>
    </message>
    <message>
        <source>Entfernen</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>SettingsDialog</name>
    <message>
        <source>Einstellungen</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>LS-Start:4-6, LS-Stop:7-8</source>
        <translation>Start barrier: 4-6, stop barrier: 7-8</translation>
    </message>
    <message>
        <source>Ein</source>
        <translation>On</translation>
    </message>
    <message>
        <source>Aus</source>
        <translation>Off</translation>
    </message>
    <message>
        <source> min</source>
        <translation> min</translation>
    </message>
    <message>
        <source>Warnung in der Statuszeile, wenn eine Lichtschranke so lange unterbrochen ist oder sich am Anschluss so lange nichts meldet</source>
        <translation>A warning in the status bar when a light barrier is interrupted this long or nothing is heard from the port this long</translation>
    </message>
    <message>
        <source>Bedienungszeit:</source>
        <translation>Service time:</translation>
    </message>
    <message>
        <source>Lichtschranke:</source>
        <translation>Light barrier:</translation>
    </message>
    <message>
        <source>Algorithmus:</source>
        <translation>Algorithm:</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Password:</translation>
    </message>
    <message>
        <source>Wiederholen:</source>
        <translation>Repeat:</translation>
    </message>
    <message>
        <source>Warnung nach:</source>
        <translation>Warning after:</translation>
    </message>
    <message>
        <source>Die Passwörter stimmen nicht überein.</source>
        <translation>The passwords do not match.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Zentrale...</source>
        <translation>Head office...</translation>
    </message>
    <message>
        <source>Zentrale Datenbank der Filialen</source>
        <translation>The sites&apos; central database</translation>
    </message>
    <message>
        <source>Auswertung...</source>
        <translation>Figures...</translation>
    </message>
    <message>
        <source>Beginn des Geschäftstags, Ziele für Zeit 1 und Zeit 2, Mindestgesamtzeit und Mindestunterbrechung der Lichtschranken</source>
        <translation>Start of the business day, targets for time 1 and time 2, minimum total time and the light barriers&apos; minimum interruption</translation>
    </message>
    <message>
        <source>Anzeigetafel...</source>
        <translation>Board...</translation>
    </message>
    <message>
        <source>Anzeigetafel im Browser und Alarme</source>
        <translation>Board in the browser and alerts</translation>
    </message>
    <message>
        <source>Keine</source>
        <translation>None</translation>
    </message>
</context>
<context>
    <name>SettingsStore</name>
    <message>
        <source>das Kennwort (für diesen Benutzer nicht lesbar, es gilt keines; neu setzen unter F2)</source>
        <translation>the password (unreadable for this user, none applies; set it again under F2)</translation>
    </message>
    <message>
        <source>Gespeicherte Einstellungen beschädigt, es gelten die Standardwerte für: %1</source>
        <translation>Stored settings damaged, the defaults apply for: %1</translation>
    </message>
</context>
<context>
    <name>ShiftDialog</name>
    <message>
        <source>Schichten</source>
        <translation>Shifts</translation>
    </message>
    <message>
        <source>Jede Schicht reicht bis zum Beginn der nächsten; die letzte reicht über Mitternacht bis zur ersten. Ein Fahrzeug zählt zur Schicht seiner Bestellung.</source>
        <translation>Each shift lasts until the next one begins; the last lasts past midnight until the first. A car counts for the shift of its order.</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Beginn</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>Schicht hinzufügen</source>
        <translation>Add shift</translation>
    </message>
    <message>
        <source>Schicht entfernen</source>
        <translation>Remove shift</translation>
    </message>
    <message>
        <source>Vorgaben</source>
        <translation>Defaults</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Jede Schicht braucht einen Namen und einen eigenen Beginn, eine Uhrzeit wie 14:00.</source>
        <translation>Each shift needs a name and a start of its own, a time of day like 14:00.</translation>
    </message>
</context>
<context>
    <name>Startup</name>
    <message>
        <source>Der Ordner %1 fehlt und kann nicht angelegt werden</source>
        <translation>The folder %1 is missing and cannot be created</translation>
    </message>
    <message>
        <source>%1 kann nicht angelegt werden%2</source>
        <translation>%1 cannot be created%2</translation>
    </message>
    <message>
        <source>Keine Sperre gegen ein zweites lanetimer: %1. Die Zeiten werden gemessen; ein zweites Programm würde dieselbe Sicherungsdatei schreiben.</source>
        <translation>No lock against a second lanetimer: %1. The times are measured; a second program would write the same backup file.</translation>
    </message>
    <message>
        <source>lanetimer läuft bereits. Ein zweites Programm würde die Sicherungsdatei des ersten überschreiben und wird darum beendet.</source>
        <translation>lanetimer is already running. A second program would overwrite the first one&apos;s backup file and therefore ends.</translation>
    </message>
    <message>
        <source>Die Sicherungsdatei %1 schreibt gerade ein anderes lanetimer (anderer Benutzer oder Rechner). Dieses Programm sichert darum nach %2.</source>
        <translation>Another lanetimer (another user or computer) is writing the backup file %1. This program therefore backs up to %2.</translation>
    </message>
</context>
<context>
    <name>StatisticsCharts</name>
    <message>
        <source>Ziel %1</source>
        <translation>Target %1</translation>
    </message>
    <message>
        <source>Gesamtzeit pro Stunde</source>
        <translation>Total time per hour</translation>
    </message>
    <message>
        <source>Durchschnitt</source>
        <translation>Average</translation>
    </message>
    <message>
        <source>90. Perzentil</source>
        <translation>90th percentile</translation>
    </message>
    <message>
        <source>Über dem Ziel (%)</source>
        <translation>Over target (%)</translation>
    </message>
    <message>
        <source>Stunde</source>
        <translation>Hour</translation>
    </message>
    <message>
        <source>Gesamtzeit (m:ss)</source>
        <translation>Total time (m:ss)</translation>
    </message>
    <message>
        <source>% über dem Ziel</source>
        <translation>% over target</translation>
    </message>
    <message>
        <source>Gesamtzeit pro Stunde: keine Fahrzeuge</source>
        <translation>Total time per hour: no cars</translation>
    </message>
    <message>
        <source>Verteilung der Gesamtzeiten</source>
        <translation>Distribution of the total times</translation>
    </message>
    <message>
        <source>Im Ziel</source>
        <translation>Within target</translation>
    </message>
    <message>
        <source>Über dem Ziel</source>
        <translation>Over target</translation>
    </message>
    <message>
        <source>Gesamtzeit ab (m:ss)</source>
        <translation>Total time from (m:ss)</translation>
    </message>
    <message>
        <source>Fahrzeuge</source>
        <translation>Cars</translation>
    </message>
    <message>
        <source>Fahrzeuge und Durchschnitt pro Tag</source>
        <translation>Cars and average per day</translation>
    </message>
    <message>
        <source>Durchschnitt (m:ss)</source>
        <translation>Average (m:ss)</translation>
    </message>
</context>
<context>
    <name>StatisticsWindow</name>
    <message>
        <source>Statistik</source>
        <translation>Statistics</translation>
    </message>
    <message>
        <source>Heute</source>
        <translation>Today</translation>
    </message>
    <message>
        <source>Tag</source>
        <translation>Day</translation>
    </message>
    <message>
        <source>Zeitraum</source>
        <translation>Period</translation>
    </message>
    <message>
        <source>von</source>
        <translation>from</translation>
    </message>
    <message>
        <source>bis</source>
        <translation>to</translation>
    </message>
    <message>
        <source>Die Zeit, deren Kennzahlen die Tabelle zeigt</source>
        <translation>The time whose figures the table shows</translation>
    </message>
    <message>
        <source>Diese Filiale</source>
        <translation>This site</translation>
    </message>
    <message>
        <source>Alle Filialen</source>
        <translation>All sites</translation>
    </message>
    <message>
        <source>Alle Filialen: die Fahrzeuge aus der Zentrale</source>
        <translation>All sites: the cars from the head office</translation>
    </message>
    <message>
        <source>Tageszeiten...</source>
        <translation>Dayparts...</translation>
    </message>
    <message>
        <source>Schichten...</source>
        <translation>Shifts...</translation>
    </message>
    <message>
        <source>Tagesbericht</source>
        <translation>Daily report</translation>
    </message>
    <message>
        <source>Tagesbericht des gewählten Tages als Webseite und PDF speichern</source>
        <translation>Save the daily report of the chosen day as a web page and PDF</translation>
    </message>
    <message>
        <source>Berichte automatisch speichern</source>
        <translation>Save reports automatically</translation>
    </message>
    <message>
        <source>Den Tagesbericht nach jedem Geschäftstag, den Wochen- und den Monatsbericht nach ihrem Ende in den Ausgabeordner speichern</source>
        <translation>Save the daily report after each business day, the weekly and the monthly report after their end, into the output folder</translation>
    </message>
    <message>
        <source>Berechnung...</source>
        <translation>Calculating...</translation>
    </message>
    <message>
        <source>Kennzahlen</source>
        <translation>Figures</translation>
    </message>
    <message>
        <source>Pro Stunde</source>
        <translation>Per hour</translation>
    </message>
    <message>
        <source>Verteilung</source>
        <translation>Distribution</translation>
    </message>
    <message>
        <source>Pro Tag</source>
        <translation>Per day</translation>
    </message>
    <message>
        <source>Die Einstellung konnte nicht gespeichert werden.</source>
        <translation>The setting could not be saved.</translation>
    </message>
    <message>
        <source> bis </source>
        <translation> to </translation>
    </message>
    <message>
        <source>%1 - %2 %3, Ziel %4</source>
        <translation>%1 - %2 %3, target %4</translation>
    </message>
    <message>
        <source>Alle Filialen, </source>
        <translation>All sites, </translation>
    </message>
    <message>
        <source>Fahrzeug</source>
        <translation>car</translation>
    </message>
    <message>
        <source>Fahrzeuge</source>
        <translation>cars</translation>
    </message>
    <message>
        <source>Tagesbericht gespeichert: %1 und %2</source>
        <translation>Daily report saved: %1 and %2</translation>
    </message>
    <message>
        <source>Anteil im Ziel</source>
        <translation>Share within target</translation>
    </message>
    <message>
        <source>Durchschnitt</source>
        <translation>Average</translation>
    </message>
    <message>
        <source>Median</source>
        <translation>Median</translation>
    </message>
    <message>
        <source>90. Perzentil</source>
        <translation>90th percentile</translation>
    </message>
    <message>
        <source>Längste</source>
        <translation>Longest</translation>
    </message>
    <message>
        <source>Nicht gezählt</source>
        <translation>Not counted</translation>
    </message>
    <message>
        <source>Zeit 1</source>
        <translation>Time 1</translation>
    </message>
    <message>
        <source>Zeit 2</source>
        <translation>Time 2</translation>
    </message>
    <message>
        <source>Gesamtzeit</source>
        <translation>Total time</translation>
    </message>
    <message>
        <source>Fahrzeuge</source>
        <comment>column title</comment>
        <translation>Cars</translation>
    </message>
    <message>
        <source>Gesamt</source>
        <translation>Total</translation>
    </message>
    <message>
        <source>%1–%2 Uhr</source>
        <translation>%1:00–%2:00</translation>
    </message>
</context>
<context>
    <name>Translations</name>
    <message>
        <source>de_DE</source>
        <translation>en_US</translation>
    </message>
</context>
</TS>
