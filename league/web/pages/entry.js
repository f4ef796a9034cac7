"use strict";
// One entry: its standing, versions, evidence against each benchmark and how its interval
// narrowed over the blocks played.
const Svg = "http://www.w3.org/2000/svg";

function svg(tag, attrs) {
  const node = document.createElementNS(Svg, tag);
  for (const [k, v] of Object.entries(attrs)) node.setAttribute(k, String(v));
  return node;
}

// The band of [low, high] after each block, over the blocks on x.
function drawNarrowing(points) {
  const chart = document.getElementById("narrowing");
  chart.replaceChildren();
  chart.dataset.points = String(points.length);
  if (points.length === 0) {
    chart.appendChild(svg("text", { x: 20, y: 40 })).textContent = "No block played yet.";
    return;
  }
  const width = 720, height = 260, left = 50, right = 10, top = 10, bottom = 30;
  const lo = Math.min(...points.map((p) => p.low)), hi = Math.max(...points.map((p) => p.high));
  const first = points[0].block, last = points[points.length - 1].block;
  const x = (b) => left + (last > first ? ((b - first) * (width - left - right)) / (last - first) : (width - left - right) / 2);
  const y = (v) => top + (hi > lo ? ((hi - v) * (height - top - bottom)) / (hi - lo) : (height - top - bottom) / 2);
  const upper = points.map((p) => `${x(p.block)},${y(p.high)}`);
  const lower = points.slice().reverse().map((p) => `${x(p.block)},${y(p.low)}`);
  chart.appendChild(svg("polygon", { points: upper.concat(lower).join(" "), fill: "#5a8ac6", "fill-opacity": 0.35, stroke: "#5a8ac6" }));
  chart.appendChild(svg("line", { x1: left, y1: top, x2: left, y2: height - bottom, stroke: "#888" }));
  chart.appendChild(svg("line", { x1: left, y1: height - bottom, x2: width - right, y2: height - bottom, stroke: "#888" }));
  const label = (text, attrs) => { chart.appendChild(svg("text", { "font-size": 11, ...attrs })).textContent = text; };
  label(league.fixed(hi), { x: 4, y: top + 10 });
  label(league.fixed(lo), { x: 4, y: height - bottom });
  label(`block ${first}`, { x: left, y: height - 10 });
  label(`block ${last}`, { x: width - right - 60, y: height - 10 });
}

function show(entry) {
  const s = entry.standing;
  document.title = `League: ${s.name}`;
  document.getElementById("name").textContent = s.name;
  document.getElementById("standing").textContent =
    `Version ${s.version}, evaluation ${s.state}; ${s.games} games, ${s.forfeits} forfeits; mean score ${league.fixed(s.mean)} (${league.fixed(s.low)} to ${league.fixed(s.high)}).`;
  document.getElementById("games-link").href = `/games?entry=${s.id}`;
  document.querySelector("#versions tbody").replaceChildren(...entry.versions.map((v) => {
    const tr = league.el("tr");
    league.cell(tr, v.number, "number");
    league.cell(tr, league.link(`/entry?id=${v.id}`, v.label), "label");
    league.cell(tr, v.source, "source");
    league.cell(tr, v.addedAt);
    return tr;
  }));
  document.querySelector("#evidence tbody").replaceChildren(...entry.evidence.map((e) => {
    const tr = league.el("tr");
    league.cell(tr, e.benchmark, "benchmark");
    league.cell(tr, e.blocks, "number");
    league.cell(tr, league.fixed(e.difference), "number difference");
    league.cell(tr, league.fixed(e.low), "number");
    league.cell(tr, league.fixed(e.high), "number");
    league.cell(tr, e.verdict, "verdict");
    return tr;
  }));
  drawNarrowing(entry.narrowing);
  document.body.dataset.ready = "yes";
}

league.get(`/api/entry?id=${encodeURIComponent(league.param("id"))}`).then(show, league.fail);
