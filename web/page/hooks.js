// The hooks of the builds made for the tests and the benchmark
// (vestrel-test.html, vestrel-bench.html; web/CMakeLists.txt), never of
// the page shipped, vestrel.html: tests/e2e/web_page.py checks that it
// has none. window.vestrelPage gives the module, the page's reading of a
// file (bench/web_bench.py times them), where the image lies on the stage
// and the animation's frame (the test reads their pixels); a number in
// window.vestrelWorkers sets how many workers Save all starts.
if (V.inWorker) return;

window.vestrelPage = {
  started: V.started,
  module: () => V.vw,
  readIntoModule: (file) => V.readIntoModule(V.vw, file),
  stage: () => V.stageLayout,
  animationSlot: () => V.animationSlot,
};
V.testWorkers = () => window.vestrelWorkers;
