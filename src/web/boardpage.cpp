/*
 * Supplies the board's whole browser client as one constant document: markup, styles and script.
 * In the script, the embedded data and each message of the event stream take the same path through
 * apply(), which parses the JSON, replaces the global board, notes the time in receivedAt and
 * calls render(). render() rebuilds alerts, figures and charts from that object and ends with
 * renderLane(), which also runs alone every 250 ms and adds the time since receivedAt to the
 * running times and the clock. The drawing functions read the global board, so it must be set
 * before they run; null data leaves it untouched.
 */
#include "boardserver.h"

// The board as a browser shows it. The server puts the data of the moment in place of
// BOARD_DATA, so the page shows the board as soon as it is loaded; then it follows the updates
// and counts the lane's running times on between them.
QByteArray BoardPageHtml()
{
    return QByteArrayLiteral(R"HTML(<!DOCTYPE html>
<html lang="de">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Anzeigetafel</title>
<style>
body { margin: 0; background: #000; color: #eee; font-family: "Liberation Sans", Arial, sans-serif; }
header { display: flex; justify-content: space-between; align-items: baseline; padding: 0.4em 0.8em; background: #111; }
header h1 { margin: 0; font-size: 1.6em; }
#clock { font-size: 1.6em; font-variant-numeric: tabular-nums; }
#place { font-size: 1.4em; font-weight: bold; color: #000; background: #ffc828; padding: 0 0.4em; border-radius: 0.2em; }
#place:empty { display: none; }
#alerts { padding: 0 0.8em; }
.alert { background: #c00000; color: #fff; font-weight: bold; font-size: 1.4em; padding: 0.2em 0.5em; margin: 0.3em 0; }
main { display: grid; grid-template-columns: repeat(auto-fit, minmax(22em, 1fr)); gap: 0.8em; padding: 0.8em; }
section { background: #181818; border-radius: 0.4em; padding: 0.6em 0.8em; }
h2 { margin: 0 0 0.4em 0; font-size: 1.2em; color: #bbb; }
.tiles { display: grid; grid-template-columns: repeat(2, 1fr); gap: 0.4em; }
.tile { background: #222; padding: 0.4em; border-radius: 0.3em; }
.tile .label { font-size: 0.9em; color: #aaa; }
.tile .value { font-size: 2.2em; font-weight: bold; font-variant-numeric: tabular-nums; }
.ok { color: #30d030; } .over { color: #ff4040; }
.segments { margin-top: 0.4em; font-size: 1.05em; }
.segments td { padding: 0.1em 0.6em 0.1em 0; font-variant-numeric: tabular-nums; }
#lane .car { display: flex; justify-content: space-between; font-size: 2em; padding: 0.1em 0.3em; border-bottom: 1px solid #333; font-variant-numeric: tabular-nums; }
#lane .empty { color: #777; font-size: 1.2em; }
svg text { fill: #aaa; font-size: 11px; }
</style>
</head>
<body>
<header><h1>Anzeigetafel</h1><span id="place"></span><span id="clock"></span></header>
<div id="alerts"></div>
<main>
<section id="daypart"></section>
<section id="wholeDay"></section>
<section><h2>Fahrspur</h2><div id="lane"></div></section>
<section><h2>Fahrzeuge je Stunde</h2><div id="hours"></div></section>
<section><h2>Letzte Stunde</h2><div id="lastHour"></div></section>
</main>
<script id="board-data" type="application/json">/*BOARD_DATA*/null</script>
<script>
"use strict";
const params = new URLSearchParams(location.search);
const token = params.get("token");
const query = token ? "?token=" + encodeURIComponent(token) : "";
let board = null;
let receivedAt = Date.now();

function el(tag, attrs, text) {
  const e = document.createElement(tag);
  for (const k in attrs || {}) e.setAttribute(k, attrs[k]);
  if (text !== undefined) e.textContent = text;
  return e;
}
function mmss(ms) {
  const s = Math.max(0, Math.floor(ms / 1000));
  return Math.floor(s / 60) + ":" + String(s % 60).padStart(2, "0");
}
function share(x) {
  return x === null || x === undefined ? "–" : (x * 100).toFixed(1).replace(".", ",") + " %";
}
// Whole seconds against whole seconds, as the protocol's red rows compare.
function within(ms, goalMs) {
  return goalMs <= 0 || Math.floor(ms / 1000) <= Math.floor(goalMs / 1000);
}
function tile(label, value, cls) {
  const t = el("div", { class: "tile" });
  t.appendChild(el("div", { class: "label" }, label));
  t.appendChild(el("div", { class: "value " + (cls || "") }, value));
  return t;
}
function figures(section, title, f) {
  section.replaceChildren(el("h2", {}, title));
  const tiles = el("div", { class: "tiles" });
  const total = f.total;
  const cls = total.count ? (within(total.meanMs, board.goalMs) ? "ok" : "over") : "";
  tiles.appendChild(tile("Fahrzeuge", String(f.cars)));
  tiles.appendChild(tile("Im Ziel", share(total.share), cls));
  tiles.appendChild(tile("Durchschnitt", total.count ? mmss(total.meanMs) : "–", cls));
  tiles.appendChild(tile("Median", total.count ? mmss(total.medianMs) : "–"));
  section.appendChild(tiles);
  const goals = { time1: board.time1GoalMs, time2: board.time2GoalMs };
  const names = { time1: "Zeit 1", time2: "Zeit 2" };
  const rows = [];
  for (const key of ["time1", "time2"]) {
    if (goals[key] > 0 && f[key].count) {
      const tr = el("tr");
      tr.appendChild(el("td", {}, names[key]));
      tr.appendChild(el("td", { class: within(f[key].meanMs, goals[key]) ? "ok" : "over" },
        "Ø " + mmss(f[key].meanMs)));
      tr.appendChild(el("td", {}, "Median " + mmss(f[key].medianMs)));
      tr.appendChild(el("td", {}, "Im Ziel " + share(f[key].share)));
      rows.push(tr);
    }
  }
  if (rows.length) {
    const table = el("table", { class: "segments" });
    rows.forEach(r => table.appendChild(r));
    section.appendChild(table);
  }
}
function renderLane() {
  if (!board) return;
  const lane = document.getElementById("lane");
  const moved = Date.now() - receivedAt;
  lane.replaceChildren();
  if (!board.lane.length) {
    lane.appendChild(el("div", { class: "empty" }, "Keine Fahrzeuge in der Spur"));
  }
  for (const car of board.lane) {
    const running = car.runningMs + moved;
    const row = el("div", { class: "car " + (within(running, board.goalMs) ? "ok" : "over") });
    row.appendChild(el("span", {}, "Fahrzeug " + car.number + (car.atWindow ? " (am Schalter)" : "")));
    row.appendChild(el("span", {}, mmss(running)));
    lane.appendChild(row);
  }
  const now = new Date(Date.parse(board.now) + moved);
  document.getElementById("clock").textContent =
    String(now.getHours()).padStart(2, "0") + ":" + String(now.getMinutes()).padStart(2, "0");
}
function bars(values, width, height, colour, labels) {
  const ns = "http://www.w3.org/2000/svg";
  const svg = document.createElementNS(ns, "svg");
  svg.setAttribute("viewBox", "0 0 " + width + " " + (height + 14));
  svg.setAttribute("width", "100%");
  const top = Math.max(1, ...values.map(v => v.value));
  const w = width / Math.max(1, values.length);
  values.forEach((v, i) => {
    const h = Math.round(v.value / top * height);
    const r = document.createElementNS(ns, "rect");
    r.setAttribute("x", (i * w + 1).toFixed(1));
    r.setAttribute("y", String(height - h));
    r.setAttribute("width", Math.max(1, w - 2).toFixed(1));
    r.setAttribute("height", String(h));
    r.setAttribute("fill", colour(v));
    svg.appendChild(r);
    if (labels && labels[i] !== undefined) {
      const t = document.createElementNS(ns, "text");
      t.setAttribute("x", (i * w).toFixed(1));
      t.setAttribute("y", String(height + 12));
      t.textContent = labels[i];
      svg.appendChild(t);
    }
  });
  return svg;
}
// Each car at the moment it ordered, as high as its total; the goal as a dashed line.
function lastHour() {
  const ns = "http://www.w3.org/2000/svg";
  const width = 480, height = 120;
  const svg = document.createElementNS(ns, "svg");
  svg.setAttribute("viewBox", "0 0 " + width + " " + (height + 14));
  svg.setAttribute("width", "100%");
  const most = Math.max(board.goalMs, ...board.lastHour.map(c => c.totalMs)) * 1.1;
  const shape = (tag, attrs) => {
    const e = document.createElementNS(ns, tag);
    for (const k in attrs) e.setAttribute(k, attrs[k]);
    svg.appendChild(e);
    return e;
  };
  for (const car of board.lastHour) {
    const h = car.totalMs / most * height;
    shape("rect", { x: (width - 6 - car.secondsAgo / 3600 * (width - 6)).toFixed(1),
      y: (height - h).toFixed(1), width: "6", height: h.toFixed(1),
      fill: car.within ? "#30d030" : "#ff4040" });
  }
  if (board.goalMs > 0) {
    const y = (height - board.goalMs / most * height).toFixed(1);
    shape("line", { x1: "0", x2: String(width), y1: y, y2: y, stroke: "#eee",
      "stroke-dasharray": "4 3" });
  }
  shape("text", { x: "0", y: String(height + 12) }).textContent = "vor 60 min";
  shape("text", { x: String(width - 28), y: String(height + 12) }).textContent = "jetzt";
  return svg;
}
function render() {
  if (!board) return;
  const alerts = document.getElementById("alerts");
  alerts.replaceChildren();
  for (const a of board.alerts) {
    const text = a.kind === "overGoal" ? "Fahrzeug " + a.car + " über der Bedienungszeit"
      : a.kind === "queue" ? "Warteschlange: " + a.length + " Fahrzeuge"
      : "Lichtschranke: " + a.warning;
    alerts.appendChild(el("div", { class: "alert" }, text));
  }
  const place = board.chainPlace;
  document.getElementById("place").textContent =
    place ? "Platz " + place.place + " von " + place.sites : "";
  figures(document.getElementById("daypart"),
    board.daypart.name + " (" + board.daypart.range + ")", board.daypart);
  figures(document.getElementById("wholeDay"), "Ganzer Tag", board.wholeDay);
  const hours = board.carsPerHour.map((n, h) => ({ value: n, hour: h }));
  const labels = hours.map(h => h.hour % 3 === 0 ? String(h.hour) : undefined);
  document.getElementById("hours").replaceChildren(
    bars(hours, 480, 120, () => "#4a90e2", labels));
  const last = document.getElementById("lastHour");
  last.replaceChildren(board.lastHour.length ? lastHour()
    : el("div", { class: "empty" }, "Keine Fahrzeuge in der letzten Stunde"));
  renderLane();
}
function apply(text) {
  const data = JSON.parse(text);
  if (!data) return;
  board = data;
  receivedAt = Date.now();
  render();
}
apply(document.getElementById("board-data").textContent);
window.addEventListener("load", () => {
  const events = new EventSource("events" + query);
  events.onmessage = e => apply(e.data);
  setInterval(renderLane, 250);
});
</script>
</body>
</html>
)HTML");
}
