// A run's costumes by several workers at once.
//
// The work on one costume (decode, encode, write its files) needs nothing
// of any other costume: each worker has its own decoded costume, and
// marks only its own costume's survey entry and result. What the costumes
// share is told in the run's thread alone, in the order of the file:
// the messages (the log is the caller's, and a terminal shows one line at
// a time), the tally, the progress and the end of the run after a file
// that could not be written. So a run gives the messages and the files of
// one worker, only sooner.
//
// The web module steps its run a costume at a time (next()) and never
// comes here: this file is kept apart so that it links no thread.
#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "export/export_run.h"

namespace {

// The messages of one costume, held until its turn comes.
class HeldLog : public ExportLog {
public:
    void failure(int costume, const std::string &message) override { lines.emplace_back(costume, message); }
    void summary(const std::string &) override {}  // a run's alone, never a costume's
    std::vector<std::pair<int, std::string>> lines;
};

// One selected costume's work, as a worker leaves it for the run.
struct Job {
    size_t costume = 0;  // its place in the survey
    HeldLog log;
    std::exception_ptr thrown;
    bool finished = false;
};

// What the run's thread and its workers share: the jobs, and under mutex
// which job is taken next, how many have been told, whether the run
// stops, and each job's finished flag. A job's other fields are its
// worker's until finished is set, then the run's thread's.
class Board {
public:
    Board(std::vector<Job> jobs, int workers) : jobs_(std::move(jobs)), ahead_(2 * size_t(workers)) {}
    Board(const Board &) = delete;
    Board &operator=(const Board &) = delete;

    bool empty() const { return jobs_.empty(); }
    size_t size() const { return jobs_.size(); }

    // A worker: takes the next job while there is one and the run goes
    // on. export_job(job) does its costume and says whether a file of it
    // could not be written; after that, as after a throw, no costume is
    // begun.
    template <typename ExportJob> void work(ExportJob export_job) {
        std::unique_lock lock(mutex_);
        while (true) {
            changed_.wait(lock, [&] { return stop_ || taken_ == jobs_.size() || taken_ < told_ + ahead_; });
            if (stop_ || taken_ == jobs_.size()) return;
            Job &job = jobs_[taken_++];
            lock.unlock();
            bool write_failed = false;
            try {
                write_failed = export_job(job);
            } catch (...) {
                job.thrown = std::current_exception();
            }
            lock.lock();
            job.finished = true;
            if (job.thrown || write_failed) stop_ = true;
            changed_.notify_all();
        }
    }

    // The run's thread: tells each job in turn once it has finished (tell
    // gives its messages and tally, and is true when the run ends there),
    // and the costumes finished as progress, one by one as a single
    // worker counts them, also those finished ahead of the one told.
    template <typename Tell> void tell_in_order(const std::function<void(long)> &progress, Tell tell) {
        long shown = 0;
        const auto show_up_to = [&](long n) {
            for (; shown < n; ++shown) {
                if (progress) progress(shown + 1);
            }
        };
        std::unique_lock lock(mutex_);
        while (told_ < jobs_.size()) {
            const long finished = wait_for_news(lock, shown);
            lock.unlock();
            show_up_to(finished);
            lock.lock();
            while (told_ < jobs_.size() && jobs_[told_].finished) {
                Job &job = jobs_[told_];
                lock.unlock();
                show_up_to(long(told_) + 1);
                const bool ended = tell(job);
                lock.lock();
                ++told_;
                changed_.notify_all();
                if (ended) return;
            }
        }
    }

    // Tells the workers to stop: they end after the job in hand.
    void stop() {
        {
            const std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
    }

private:
    // Waits (lock held) until the next job to tell has finished, or more
    // costumes have finished than shown: the number finished, counting
    // those told and those finished among the ones taken after them.
    long wait_for_news(std::unique_lock<std::mutex> &lock, long shown) {
        long finished = 0;
        changed_.wait(lock, [&] {
            long n = 0;
            for (size_t j = told_; j < taken_; ++j) n += jobs_[j].finished ? 1 : 0;
            finished = long(told_) + n;
            return jobs_[told_].finished || finished > shown;
        });
        return finished;
    }

    std::vector<Job> jobs_;
    std::mutex mutex_;
    std::condition_variable changed_;
    size_t taken_ = 0, told_ = 0;
    bool stop_ = false;
    // Workers run ahead of the told costumes by this many at most: it
    // holds the messages kept waiting, and the costumes written past a
    // failed write, to a few per worker.
    const size_t ahead_;
};

// The worker threads. However the run's thread leaves (an exception in
// the log it tells, a thread the system would not start), they are told
// to stop and joined before the board they work on goes.
class Workers {
public:
    explicit Workers(Board &board) : board_(board) {}
    Workers(const Workers &) = delete;
    Workers &operator=(const Workers &) = delete;
    ~Workers() { stop_and_join(); }
    // Starts up to n threads of work; the number started (fewer when the
    // system starts no more).
    template <typename Work> int start(int n, Work work) {
        try {
            for (int k = 0; k < n; ++k) threads_.emplace_back(work);
        } catch (const std::system_error &) {
        }
        return int(threads_.size());
    }
    void stop_and_join() {
        board_.stop();
        for (std::thread &t : threads_) {
            if (t.joinable()) t.join();
        }
    }

private:
    Board &board_;
    std::vector<std::thread> threads_;
};

}  // namespace

int export_jobs_default() {
    const unsigned cores = std::thread::hardware_concurrency();
    if (cores == 0) return kExportJobs.fallback;
    return int(std::clamp<unsigned>(cores, unsigned(kExportJobs.min), unsigned(kExportJobs.max)));
}

void ExportRun::run_all(int workers, const std::function<void(long)> &progress) {
    if (workers > 1) {
        run_workers(workers, progress);
        return;
    }
    long n = 0;
    while (!done()) {
        if (progress) progress(++n);
        next();
    }
}

void ExportRun::run_workers(int workers, const std::function<void(long)> &progress) {
    std::vector<Job> selected;
    for (size_t k = position_; k < costumes_.size(); ++k) {
        if (costumes_[k].selected) selected.emplace_back().costume = k;
    }
    Board board(std::move(selected), workers);

    // Each worker's costume: the decoded costume is its own, reused from
    // one costume to the next; the survey entry and result are the job's.
    auto work = [&] {
        Costume costume;
        board.work([&](Job &job) {
            const size_t k = job.costume;
            if (costumes_[k].readable) {
                results_[k].failed =
                    !export_costume(source_.lec, costume, costumes_[k], options_, limits_, results_[k], out_, job.log);
            }
            return results_[k].write_failed;
        });
    };
    Workers threads(board);
    if (board.empty() || threads.start(int(std::min(board.size(), size_t(workers))), work) == 0) {
        // No thread to be had: the costumes one after the other, here.
        long n = 0;
        while (!done()) {
            if (progress) progress(++n);
            next();
        }
        return;
    }
    position_ = costumes_.size();

    // The run's thread alone writes to the log, in the order of the file.
    std::exception_ptr thrown;
    board.tell_in_order(progress, [&](const Job &job) {
        for (const auto &[number, message] : job.log.lines) log_.failure(number, message);
        if (job.thrown) {
            thrown = job.thrown;
        } else if (costumes_[job.costume].readable) {
            count(job.costume);
        }
        return thrown || stopped_;
    });
    threads.stop_and_join();
    if (thrown) std::rethrow_exception(thrown);
}
