"use strict";
// What every league page shares: reading the server's JSON and building elements. Whatever a
// user named goes in as text (textContent), never as markup.
const league = {
  async get(path) {
    const response = await fetch(path, { cache: "no-store" });
    if (!response.ok) throw new Error((await response.text()).trim() || String(response.status));
    return response.json();
  },

  // An element with `text` as its text and the attributes of `attrs`.
  el(tag, text, attrs) {
    const node = document.createElement(tag);
    if (text !== undefined && text !== null) node.textContent = String(text);
    for (const [k, v] of Object.entries(attrs || {})) node.setAttribute(k, v);
    return node;
  },

  link(href, text) { return league.el("a", text, { href }); },

  cell(row, content, className) {
    const td = document.createElement("td");
    if (content instanceof Node) td.appendChild(content);
    else td.textContent = String(content);
    if (className) td.className = className;
    row.appendChild(td);
    return td;
  },

  fixed(x, digits) { return Number(x).toFixed(digits === undefined ? 2 : digits); },

  // A bar of the interval [low, high] on the scale [min, max], the mean marked.
  intervalBar(low, mean, high, min, max) {
    const bar = league.el("div", null, { class: "interval", title: `${league.fixed(low)} to ${league.fixed(high)}` });
    const at = (x) => (max > min ? (100 * (x - min)) / (max - min) : 50);
    const band = league.el("span");
    band.style.left = `${at(low)}%`;
    band.style.width = `${Math.max(0.5, at(high) - at(low))}%`;
    const mark = league.el("i");
    mark.style.left = `${at(mean)}%`;
    bar.append(band, mark);
    return bar;
  },

  // The page's error, shown plainly, and the page marked as done so that nothing waits on it.
  fail(error) {
    const box = document.getElementById("error");
    box.textContent = `The league could not be read: ${error.message}`;
    box.hidden = false;
    document.body.dataset.ready = "error";
  },

  param(name) { return new URLSearchParams(location.search).get(name); },
};
