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

// The worker threads. However the run's thread leaves (an exception in
// the log it tells, a thread the system would not start), they are told
// to stop and joined before what they work on goes.
class Workers {
public:
    Workers(std::mutex &mutex, std::condition_variable &changed, bool &stop)
        : mutex_(mutex), changed_(changed), stop_(stop) {}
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
        {
            const std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        for (std::thread &t : threads_) {
            if (t.joinable()) t.join();
        }
    }

private:
    std::mutex &mutex_;
    std::condition_variable &changed_;
    bool &stop_;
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
    std::vector<Job> jobs;
    for (size_t k = position_; k < costumes_.size(); ++k) {
        if (costumes_[k].selected) jobs.emplace_back().costume = k;
    }

    // Guarded by mutex: which job is taken next, how many have been told,
    // whether the run stops, and each job's finished flag. A job's other
    // fields are its worker's until finished is set, then the run's.
    std::mutex mutex;
    std::condition_variable changed;
    size_t taken = 0, told = 0;
    bool stop = false;
    // Workers run ahead of the told costumes by this many at most: it
    // holds the messages kept waiting, and the costumes written past a
    // failed write, to a few per worker.
    const size_t ahead = 2 * size_t(workers);

    auto work = [&] {
        Costume costume;  // this worker's own, reused from costume to costume
        std::unique_lock lock(mutex);
        while (true) {
            changed.wait(lock, [&] { return stop || taken == jobs.size() || taken < told + ahead; });
            if (stop || taken == jobs.size()) return;
            Job &job = jobs[taken++];
            lock.unlock();
            const size_t k = job.costume;
            try {
                if (costumes_[k].readable) {
                    results_[k].failed = !export_costume(source_.lec, costume, costumes_[k], options_, limits_,
                                                         results_[k], out_, job.log);
                }
            } catch (...) {
                job.thrown = std::current_exception();
            }
            lock.lock();
            job.finished = true;
            // After a file that could not be written, no costume is begun.
            if (job.thrown || results_[k].write_failed) stop = true;
            changed.notify_all();
        }
    };

    Workers threads(mutex, changed, stop);
    if (jobs.empty() || threads.start(int(std::min(jobs.size(), size_t(workers))), work) == 0) {
        // No thread to be had: the costumes one after the other, here.
        while (!done()) {
            if (progress) progress(long(told) + 1);
            ++told;
            next();
        }
        return;
    }
    position_ = costumes_.size();
    std::exception_ptr thrown;
    long shown = 0, finished = 0;
    std::unique_lock lock(mutex);
    while (told < jobs.size()) {
        changed.wait(lock, [&] {
            long n = 0;
            for (size_t j = told; j < taken; ++j) n += jobs[j].finished ? 1 : 0;
            finished = long(told) + n;
            return jobs[told].finished || finished > shown;
        });
        // The costumes done, counted one by one as a single worker counts
        // them; the run's thread alone writes to the log.
        lock.unlock();
        // (Counted with no one to tell too: the wait above ends on a
        // count not yet shown.)
        for (; shown < finished; ++shown) {
            if (progress) progress(shown + 1);
        }
        lock.lock();
        bool ended = false;
        while (told < jobs.size() && jobs[told].finished) {
            Job &job = jobs[told];
            lock.unlock();
            // Costumes that finished while the ones before them were told
            // are counted before their own messages.
            for (; shown <= long(told); ++shown) {
                if (progress) progress(shown + 1);
            }
            for (const auto &[number, message] : job.log.lines) log_.failure(number, message);
            if (job.thrown) {
                thrown = job.thrown;
            } else if (costumes_[job.costume].readable) {
                count(job.costume);
            }
            lock.lock();
            ++told;
            changed.notify_all();
            if (thrown || stopped_) {
                ended = true;
                break;
            }
        }
        if (ended) break;
    }
    lock.unlock();
    threads.stop_and_join();
    if (thrown) std::rethrow_exception(thrown);
}
