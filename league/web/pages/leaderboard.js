"use strict";
// The leaderboard, read again every two seconds while a run adds blocks, or as often as the
// address says ("/#refresh=500": every half second; 200 ms at the most often).
const RefreshMs = (() => {
  const asked = Number(new URLSearchParams(location.hash.slice(1)).get("refresh"));
  return Number.isFinite(asked) && asked > 0 ? Math.max(200, asked) : 2000;
})();

function show(board) {
  const body = document.querySelector("#board tbody");
  // One scale for every bar: the lowest low to the highest high, with a margin.
  const lowest = Math.min(...board.rows.map((r) => r.low));
  const highest = Math.max(...board.rows.map((r) => r.high));
  const margin = Math.max(0.5, (highest - lowest) * 0.05);
  const min = lowest - margin, max = highest + margin;
  const rows = board.rows.map((r, i) => {
    const tr = league.el("tr", null, { "data-entry": r.id });
    league.cell(tr, i + 1, "number");
    league.cell(tr, league.link(`/entry?id=${r.id}`, r.name), "name");
    league.cell(tr, r.version, "number");
    league.cell(tr, r.state, "state");
    league.cell(tr, r.games, "number games");
    league.cell(tr, r.forfeits, "number");
    league.cell(tr, league.fixed(r.mean), "number mean");
    league.cell(tr, league.intervalBar(r.low, r.mean, r.high, min, max));
    league.cell(tr, league.fixed(r.low), "number");
    league.cell(tr, league.fixed(r.high), "number");
    return tr;
  });
  body.replaceChildren(...rows);
  document.getElementById("summary").textContent =
    `${board.blocks} blocks played, ${board.games} games, ${board.rows.length} entries.`;
  document.body.dataset.blocks = String(board.blocks);
  document.body.dataset.ready = "yes";
}

async function refresh() {
  try {
    show(await league.get("/api/leaderboard"));
    document.getElementById("error").hidden = true;
  } catch (error) {
    league.fail(error);
  }
  setTimeout(refresh, RefreshMs);
}

refresh();
