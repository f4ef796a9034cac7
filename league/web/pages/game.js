"use strict";
// One stored game, played again from its seed by the server, and whether that replay ends with
// the stored scores.
function show(answer) {
  const g = answer.game;
  document.title = `League: game ${g.id}`;
  document.getElementById("title").textContent = `Game ${g.id}`;
  document.getElementById("facts").textContent = `Block ${g.block}, seed ${g.seed}.`;
  document.querySelector("#seats tbody").replaceChildren(...g.seats.map((s, i) => {
    const tr = league.el("tr");
    league.cell(tr, i, "number");
    league.cell(tr, league.link(`/entry?id=${s.entry}`, s.name), "name");
    league.cell(tr, s.score, "number stored");
    league.cell(tr, answer.replayed ? answer.replayScores[i] : "", "number replayed");
    league.cell(tr, s.forfeit ? "yes" : "");
    return tr;
  }));
  const check = document.getElementById("check");
  if (!answer.replayed) {
    check.className = "bad";
    check.textContent = `This game cannot be played again: ${answer.why}`;
    document.body.dataset.check = "unplayable";
  } else if (answer.matches) {
    check.className = "good";
    check.textContent = "Played again from its seed, the game ends with the stored scores.";
    document.body.dataset.check = "matches";
  } else {
    check.className = "bad";
    check.textContent = "Played again from its seed, the game does NOT end with the stored scores: " +
      "the replay below is not the game that was stored. (A program robot that draws randomness " +
      "of its own cannot be replayed exactly.)";
    document.body.dataset.check = "differs";
  }
  if (answer.replayed) {
    const viewer = document.getElementById("viewer");
    viewer.href = `/replay?id=${g.id}`;
    viewer.hidden = false;
  }
  document.body.dataset.ready = "yes";
}

league.get(`/api/game?id=${encodeURIComponent(league.param("id"))}`).then(show, league.fail);
