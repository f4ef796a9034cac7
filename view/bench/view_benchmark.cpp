// The viewer page in headless Chromium, measured: how soon the page of a game shows its first
// turn, and whether stepping one turn per animation frame (60 turns/s) drops frames, for a
// recorded 250-turn game of ten robots and a synthetic one of 50,000 turns. The replays are
// made by record_game at start. Without chromium every benchmark reports an error.
//
//   BM_PageShowsFirstTurn  manual time: from navigation start until the frame that shows the
//                          first turn has been rendered (marked by Instruments below);
//                          counter drawn_ms_worst: until the page's script had drawn it.
//   BM_StepEveryFrame      one iteration steps 240 turns, one per frame; counters: frames
//                          late (an interval over 1.5 frames of 60 Hz), the same for 240
//                          frames without stepping (the browser's own), the longest interval,
//                          the longest step, and the main thread's time per frame (step,
//                          style, layout, paint) as median, 95th percentile and worst.
//   BM_JumpToAnyTurn       manual time: one jump of the slider to a random turn.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Browser.h"
#include "Page.h"
#include "ScratchDir.h"

namespace {

namespace fs = std::filesystem;
using quarlow::JsonValue;
using quarlow::view::testing::Browser;

constexpr double FrameMs = 1000.0 / 60.0;

// What the measurements add to every page, before its own scripts: when its first turn was
// drawn (the page marks itself ready right after drawing it) and when the frame that shows it
// had been rendered, as times since the navigation started (a message posted in a frame
// callback runs after the frame's style, layout and paint); and measureFrames(turns, step),
// which steps through `turns` turns, one per animation frame (with step = false it only
// collects the frames), keeping for each frame its time stamp, the time the step took, and the
// main thread's time from the frame's start until its rendering was done.
const char* const Instruments = R"js((() => {
  const marks = {};
  const afterRendering = (then) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = then;
    channel.port2.postMessage(0);
  };
  new MutationObserver((changes, observer) => {
    if (document.body?.dataset.ready !== "yes") return;
    observer.disconnect();
    marks.drawn = performance.now();
    requestAnimationFrame(() => afterRendering(() => { marks.shown = performance.now(); }));
  }).observe(document, { subtree: true, attributes: true, attributeFilter: ["data-ready"] });

  const measureFrames = (turns, step) => new Promise((resolve) => {
    const viewer = window.quarlowView.viewer;
    const stamps = [];
    const work = [];
    const busy = [];
    viewer.pause();
    viewer.show(0);
    const tick = (now) => {
      stamps.push(now);
      const start = performance.now();
      if (step) viewer.show(viewer.position + 1);
      work.push(performance.now() - start);
      afterRendering(() => {
        busy.push(performance.now() - now);
        if (busy.length === turns + 1) resolve({ stamps, work, busy });
      });
      if (stamps.length <= turns) requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  });
  window.quarlowBench = { marks, measureFrames };
})())js";

// The replays and pages, made once, and one browser for all benchmarks.
struct Fixture {
    quarlow::testing::ScratchDir dir{"quarlow_view_bench"};
    fs::path shortPage;
    fs::path longPage;
    std::unique_ptr<Browser> browser;

    Fixture() {
        shortPage = make("short", "--robots 4,4,4,4,4,1,2,3,5,5 --turns 240:260 --tries 500");
        longPage = make("long", "--synthetic 50000");
        if (const auto chromium = Browser::find()) {
            browser = std::make_unique<Browser>(*chromium);
            browser->runBeforeEveryPage(Instruments);
        }
    }

    fs::path make(const std::string& name, const std::string& args) {
        const fs::path replay = dir / (name + ".jsonl");
        const fs::path page = dir / (name + ".html");
        const std::string command = std::string("'") + RECORD_GAME_BINARY + "' " + args + " -o '" +
                                    replay.string() + "' >&2 && '" + QUARLOW_VIEW_BINARY + "' '" +
                                    replay.string() + "' -o '" + page.string() + "'";
        if (std::system(command.c_str()) != 0) std::abort();
        return page;
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

const fs::path& pageOf(const benchmark::State& state) {
    return state.range(0) == 0 ? fixture().shortPage : fixture().longPage;
}

bool haveBrowser(benchmark::State& state) {
    if (fixture().browser) return true;
    state.SkipWithError("chromium is not installed");
    return false;
}

void open(const fs::path& page, const std::string& hash = "") {
    fixture().browser->open("file://" + page.string() + hash,
                            "document.body && document.body.dataset.ready");
}

void BM_PageShowsFirstTurn(benchmark::State& state) {
    if (!haveBrowser(state)) return;
    double drawn = 0;
    for (auto _ : state) {
        open(pageOf(state), "#turn=1");
        const JsonValue marks = fixture().browser->evaluate(
            "new Promise((resolve) => { const marks = window.quarlowBench.marks;"
            " const check = () => marks.shown ? resolve([marks.shown, marks.drawn])"
            " : setTimeout(check, 5); check(); })");
        state.SetIterationTime(marks.array()[0].number().real / 1000.0);
        drawn = std::max(drawn, marks.array()[1].number().real);
    }
    state.counters["drawn_ms_worst"] = drawn;
    state.counters["page_kb"] = static_cast<double>(fs::file_size(pageOf(state))) / 1024.0;
}
BENCHMARK(BM_PageShowsFirstTurn)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

struct Frames {
    int late = 0;
    double longest = 0;
    double longestStep = 0;
    std::vector<double> busy;  // sorted

    double busyAt(double share) const {
        return busy.empty() ? 0 : busy[static_cast<std::size_t>(share * (busy.size() - 1))];
    }
};

Frames frames(bool step, int turns) {
    const JsonValue result =
        fixture().browser->evaluate("window.quarlowBench.measureFrames(" + std::to_string(turns) +
                                    ", " + (step ? "true" : "false") + ")");
    Frames f;
    const auto& stamps = result.find("stamps")->array();
    for (std::size_t i = 1; i < stamps.size(); ++i) {
        const double gap = stamps[i].number().real - stamps[i - 1].number().real;
        if (gap > 1.5 * FrameMs) ++f.late;
        f.longest = std::max(f.longest, gap);
    }
    for (const JsonValue& w : result.find("work")->array())
        f.longestStep = std::max(f.longestStep, w.number().real);
    for (const JsonValue& b : result.find("busy")->array()) f.busy.push_back(b.number().real);
    std::sort(f.busy.begin(), f.busy.end());
    return f;
}

void BM_StepEveryFrame(benchmark::State& state) {
    if (!haveBrowser(state)) return;
    open(pageOf(state));
    Frames stepping;
    Frames idle;
    for (auto _ : state) {
        stepping = frames(true, 240);
        idle = frames(false, 240);
    }
    state.counters["late_frames"] = stepping.late;
    state.counters["late_frames_idle"] = idle.late;
    state.counters["longest_frame_ms"] = stepping.longest;
    state.counters["longest_step_ms"] = stepping.longestStep;
    state.counters["frame_busy_ms_median"] = stepping.busyAt(0.5);
    state.counters["frame_busy_ms_p95"] = stepping.busyAt(0.95);
    state.counters["frame_busy_ms_worst"] = stepping.busyAt(1.0);
}
BENCHMARK(BM_StepEveryFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_JumpToAnyTurn(benchmark::State& state) {
    if (!haveBrowser(state)) return;
    open(pageOf(state));
    const int turns =
        static_cast<int>(fixture().browser->evaluate("window.quarlowView.turns").number().integer);
    std::mt19937 rng(7);
    for (auto _ : state) {
        const int turn = static_cast<int>(rng() % (turns + 1));
        const JsonValue ms = fixture().browser->evaluate(
            "(() => { const s = document.getElementById('slider'); const t = performance.now();"
            " s.value = " +
            std::to_string(turn) +
            "; s.dispatchEvent(new Event('input'));"
            " return performance.now() - t; })()");
        state.SetIterationTime(ms.number().real / 1000.0);
    }
}
BENCHMARK(BM_JumpToAnyTurn)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(50);

}  // namespace

BENCHMARK_MAIN();
