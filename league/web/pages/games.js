"use strict";
// The games a filter names, a page at a time; the filter lives in the address, so a filtered
// page can be linked and reloaded.
const form = document.getElementById("filters");
const query = new URLSearchParams(location.search);

for (const [name, value] of query) if (form.elements[name]) form.elements[name].value = value;

// Blank fields are left out of the address.
form.addEventListener("submit", (event) => {
  event.preventDefault();
  const next = new URLSearchParams();
  for (const field of form.elements) if (field.name && field.value !== "") next.set(field.name, field.value);
  location.search = next.toString();
});

function pageLink(page, text) {
  const next = new URLSearchParams(query);
  next.set("page", String(page));
  return league.link(`/games?${next}`, text);
}

function show(list) {
  const pages = Math.max(1, Math.ceil(list.total / list.perPage));
  document.getElementById("total").textContent =
    `${list.total} games; page ${list.page} of ${pages}.`;
  document.querySelector("#games tbody").replaceChildren(...list.rows.map((g) => {
    const tr = league.el("tr", null, { "data-game": g.id });
    if (g.seats.some((s) => s.forfeit)) tr.className = "forfeit";
    league.cell(tr, league.link(`/game?id=${g.id}`, g.id), "number");
    league.cell(tr, g.block, "number");
    league.cell(tr, g.seed, "number");
    const seats = league.el("td", null, { class: "seats" });
    g.seats.forEach((s, i) => {
      if (i) seats.append("; ");
      seats.append(league.link(`/entry?id=${s.entry}`, s.name), ` (${s.score}${s.forfeit ? ", forfeit" : ""})`);
    });
    tr.appendChild(seats);
    return tr;
  }));
  const pager = document.getElementById("pager");
  pager.replaceChildren();
  if (list.page > 1) pager.appendChild(pageLink(list.page - 1, "Previous page"));
  if (list.page < pages) pager.appendChild(pageLink(list.page + 1, "Next page"));
  document.body.dataset.total = String(list.total);
  document.body.dataset.ready = "yes";
}

league.get(`/api/games?${query}`).then(show, league.fail);
