#!/usr/bin/env python3
"""The reference for bench_webpage: the same web page from the same protocol file, as a plain
Python script writes it (read the rows, work out the figures, write the page line by line).

    python3 bench/webpage_reference.py PROTOCOL PAGE

Its page is the program's byte for byte (bench_webpage fixes the date and time), so the two can
be compared with cmp. Written for the rows bench_webpage generates: clock times HH:MM:SS and
durations M:SS, no empty or unusual cells."""

import math
import sys
from decimal import ROUND_HALF_UP, Decimal

TARGET = "2:30"
TITLE = "Lanetimer"
STAMP = "17.12.26 14:00:00"
HEADER = ["Nr.", "Start", "Erreichen", "Verlassen", "Zeit 1", "Zeit 2", "Gesamtzeit"]
PREFIXES = ["<th width=10%>", "<th width=14%>", "<th width=14%>", "<th width=14%>",
            "<th width=14% nowrap>", "<th width=14% nowrap>", "<th width=14%>"]


def escape(text):
    return (text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
            .replace('"', "&quot;"))


def seconds(text):
    minutes, _, secs = text.partition(":")
    return int(minutes) * 60 + int(secs)


def duration(ms):
    s = ms // 1000
    return "%d:%02d" % (s // 60, s % 60)


def figures(values):
    values.sort()
    n = len(values)
    mean = sum(values) // n
    middle = values[n // 2] if n % 2 else (values[n // 2 - 1] + values[n // 2]) // 2
    p90 = values[(9 * n + 9) // 10 - 1]
    return mean, middle, p90


def over(total):
    # The protocol's red rows: longer than the target's text, or after it.
    return len(total) > len(TARGET) or TARGET < total


def f1(x):
    # One decimal, a half rounded away from zero, as Qt writes it.
    return str(Decimal(x).quantize(Decimal("0.1"), ROUND_HALF_UP))


def chart(hours, target_ms):
    used = [h for h in range(24) if hours[h][0]]
    if not used:
        return ""
    first, last = used[0], used[-1]
    width, height, left, right, top, bottom = 720, 260, 50, 70, 30, 40
    slot = (width - left - right) / (last - first + 1)
    highest = target_ms
    for h in range(first, last + 1):
        if hours[h][0]:
            highest = max(highest, hours[h][2] // hours[h][0])
    minutes = highest // 60000 + 1
    plot = height - top - bottom

    def y(ms):
        return top + plot - plot * ms / (minutes * 60000.0)

    out = ['<svg id="hourchart" xmlns="http://www.w3.org/2000/svg" width="720" height="260" '
           'viewBox="0 0 720 260" font-family="Verdana, sans-serif" font-size="11">\r\n',
           '<rect width="720" height="260" fill="#FFFFFF"/>\r\n',
           '<text x="50" y="16" font-weight="bold" fill="#000000">Durchschnittliche Gesamtzeit '
           'pro Stunde (Minuten); rot: Anteil &#252;ber dem Ziel</text>\r\n']
    for m in range(minutes + 1):
        ly = f1(y(m * 60000))
        out.append('<line x1="50" y1="%s" x2="650" y2="%s" stroke="#E0E0E0"/><text x="44" y="%s" '
                   'text-anchor="end" fill="#000000">%d</text>\r\n' % (ly, ly, f1(y(m * 60000) + 4), m))
    for h in range(first, last + 1):
        cars, within, total = hours[h]
        x = left + slot * (h - first)
        center = x + slot / 2
        bar = min(slot * 0.7, 40.0)
        if cars:
            mean = total // cars
            colour = "#5078C8" if mean // 1000 <= target_ms // 1000 else "#DC2828"
            out.append('<rect class="bar" x="%s" y="%s" width="%s" height="%s" fill="%s"><title>'
                       '%d Uhr: %d %s, Durchschnitt %s</title></rect>\r\n'
                       % (f1(center - bar / 2), f1(y(mean)), f1(bar), f1(y(0) - y(mean)), colour, h,
                          cars, "Fahrzeug" if cars == 1 else "Fahrzeuge", duration(mean)))
            over_percent = math.floor(100.0 * (1.0 - within / cars) + 0.5)
            out.append('<text x="%s" y="%s" text-anchor="middle" fill="#DC2828">%d%%</text>\r\n'
                       % (f1(center), f1(y(mean) - 4), over_percent))
        out.append('<text x="%s" y="%s" text-anchor="middle" fill="#000000">%d</text>\r\n'
                   % (f1(center), f1(y(0) + 16), h))
    ty = f1(y(target_ms))
    out.append('<line x1="50" y1="%s" x2="650" y2="%s" stroke="#DC2828" stroke-width="2" '
               'stroke-dasharray="6,4"/>\r\n' % (ty, ty))
    out.append('<text x="656" y="%s" text-anchor="start" fill="#DC2828">Ziel %s</text>\r\n'
               % (f1(y(target_ms) + 4), duration(target_ms)))
    out.append('<text x="%s" y="254" text-anchor="middle" fill="#000000">Stunde</text>\r\n'
               % f1(left + (width - left - right) / 2.0))
    out.append("</svg>\r\n")
    return "".join(out)


def main(protocol, page):
    rows = []
    with open(protocol, encoding="cp1252", newline="") as f:
        for line in f:
            if "Nr." in line:
                continue
            cells = [c for c in line.rstrip("\r\n").split("\t") if c]
            if len(cells) >= 7:
                rows.append(cells[:7])

    target_ms = seconds(TARGET) * 1000
    hours = [[0, 0, 0] for _ in range(24)]
    totals = []
    marks = []
    for i, row in enumerate(rows):
        total = seconds(row[6]) * 1000
        totals.append(total)
        hour = hours[int(row[1].split(":")[0])]
        hour[0] += 1
        hour[1] += total // 1000 <= target_ms // 1000
        hour[2] += total
        if over(row[6]):
            while len(marks) <= i // 4:
                marks.append(0)
            marks[i // 4] |= 8 >> (i % 4)
    within = sum(h[1] for h in hours)
    count = len(totals)
    mean, median, p90 = figures(totals)

    with open(page, "w", encoding="latin-1", errors="xmlcharrefreplace", newline="") as out:
        out.write("<HTML>\r\n<HEAD>\r\n<!--Chronavik Zeitmesstechnik - www.chronavik.example -->\r\n")
        out.write("<TITLE>%s</TITLE>\r\n" % TITLE)
        out.write('<META http-equiv=Content-Type content="text/html; charset=iso-8859-1">\r\n')
        out.write('<META name=keywords content="%s">\r\n' % TITLE)
        out.write('<META name=description content="Chronavik misst Bedienungszeiten am Drive-in: '
                  'jedes Auto, jede Sekunde.">\r\n')
        out.write('<META name="Webdesign" content="Chronavik Zeitmesstechnik">\r\n')
        out.write('<style type="text/css">\r\n<!--\r\nbody {font-family:Verdana;\r\n'
                  'scrollbar-track-color:#F9F9E6;\r\nscrollbar-face-color:#B0A786}\r\n'
                  'table {font-size:10pt}\r\n'
                  'a:hover{text-decoration:none; background-color:#E2E6CB}\r\n-->\r\n'
                  '</style></head>\r\n<body bgcolor=#F9F9E6>\r\n'
                  '<div style="width:100%; color:#A37E4E; filter:Glow(color=0, strength=6)">\r\n'
                  '<h1>Vandrello Restaurant</h1>\r\n')
        out.write("<b>%s</b>\r\n" % STAMP)
        out.write('<div id=statistics style="color:#000000">\r\n')
        out.write('<table id=summary cellpadding=4 border=1 style="BORDER-COLLAPSE: collapse; '
                  'color:#000000; background-color:#FFFFFF; margin:6px 0" borderColor=#E0E0E0>\r\n')
        out.write("<tr bgcolor=#91B5FF><th>Ziel<th>Fahrzeuge<th>Durchschnitt<th>Median"
                  "<th>90. Perzentil<th>Anteil im Ziel</tr>\r\n")
        out.write("<tr align=right><td>%s<td>%d<td>%s<td>%s<td>%s<td>%s %%</tr>\r\n</table>\r\n"
                  % (TARGET, count, duration(mean), duration(median), duration(p90),
                     f1(within / count * 100.0).replace(".", ",")))
        out.write(chart(hours, target_ms))
        out.write("</div>\r\n")
        if marks:
            out.write('<style type="text/css">\r\ntr.over > td {color:#FF0000; font-weight:bold}\r\n'
                      '</style>\r\n<script type="text/javascript">\r\nvar overRows = "')
            out.write("".join("0123456789ABCDEF"[m] for m in marks))
            out.write('";\r\n'
                      'document.addEventListener("DOMContentLoaded", function () {\r\n'
                      '  var tables = document.getElementsByTagName("table");\r\n'
                      '  var body = tables[tables.length - 1].tBodies[0];\r\n'
                      '  if (!body) return;\r\n'
                      '  var rows = body.rows;\r\n'
                      '  for (var i = 0; i < rows.length && (i >> 2) < overRows.length; ++i) {\r\n'
                      '    if (parseInt(overRows.charAt(i >> 2), 16) & (8 >> (i & 3))) '
                      'rows[i].className = "over";\r\n'
                      '  }\r\n'
                      '});\r\n'
                      '</script>\r\n')
        out.write("</div><b>\r\n</b><br><table style=\"BORDER-COLLAPSE: collapse\" bgcolor=#FFFFFF "
                  "borderColor=#E0E0E0 border=1 cellpadding=4 width=100%>\r\n"
                  "<colgroup valign=top> <col align=right> <col> <col> <col> <col align=right> "
                  "<col align=right> <col align=right> <col align=right></colgroup>\r\n"
                  "<thead align=left bgcolor=#91B5FF>\r\n<tr>\r\n")
        for prefix, title in zip(PREFIXES, HEADER):
            out.write(prefix + title + "\r\n")
        out.write("</tr></thead>\r\n")
        for row in rows:
            cells = []
            for text in row:
                text = text.replace(",", ".", 1)
                cells.append(escape(text) if text else "&nbsp;")
            out.write("<tr><td>" + "<td>".join(cells) + "</tr>\r\n")
        out.write("</table><P align=right>Insgesamt: <B>%d</B><br>Durchschnittszeit:<B> %s </B>"
                  "<br></P><FONT face=Arial size=4><B>\r\n" % (count, duration(mean)))
        out.write('<P align=right><a style="cursor:help" href="https://www.chronavik.example/" '
                  'title="%s"><FONT color=#FF0000>Chrona<FONT color=#009900>vik'
                  '<FONT color=#999999>soft</a><FONT color=#666600 size=3>&nbsp;Zeitmesstechnik'
                  '</P>\r\n</body></html>\r\n' % TITLE)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
