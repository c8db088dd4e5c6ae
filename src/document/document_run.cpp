// A document's export run whole, with its workers. Apart from
// document.cpp, so that a caller that only steps a run (the web module,
// built without threads) does not link the workers' code.
#include "document/document.h"

int DocumentExport::run(const std::function<void(long)> &progress) {
    if (!run_.start()) return 1;
    run_.run_all(options_.jobs, progress);
    return run_.finish();
}
