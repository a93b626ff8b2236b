#include "classlib/Parallel.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

// One call's shares, taken one at a time by whoever comes: the caller and
// the pooled threads it wakes. It lives as long as a thread may still look
// at it.
struct TShareJob {
    TShareJob(unsigned count, const std::function<void(unsigned)>& work) : Count(count), Work(work), Errors(count) {}

    // Runs shares until none is left to take; true when this one ran the last.
    bool RunShares()
    {
        bool last = false;
        for (unsigned share = Next++; share < Count; share = Next++) {
            try {
                Work(share);
            } catch (...) {
                Errors[share] = std::current_exception();
            }
            if (++Done == Count)
                last = true;
        }
        return last;
    }

    const unsigned Count;
    const std::function<void(unsigned)>& Work;  // the caller's, which waits for every share
    std::vector<std::exception_ptr> Errors;
    std::atomic<unsigned> Next{1};  // share 0 is the caller's
    std::atomic<unsigned> Done{0};
    std::mutex Lock;
    std::condition_variable Finished;
};

// Threads kept for the shares of every call: starting and ending a thread
// costs about as much as a share of the work it is started for, and a large
// start-up runs many such calls. Never freed: the threads wait for work until
// the program ends.
class TSharePool {
public:
    // The pool, or none in a child process made by fork(): the pool's
    // threads were not copied into it, and its lock may have been held.
    static TSharePool* Get()
    {
        static TSharePool* pool = new TSharePool;
        return ::getpid() == pool->FProcess ? pool : nullptr;
    }

    // Offers the job to `helpers` threads, starting threads where too few
    // wait; those that can't be started leave their shares to the caller.
    void Offer(const std::shared_ptr<TShareJob>& job, unsigned helpers)
    {
        std::lock_guard lock(FLock);
        for (unsigned i = 0; i < helpers; ++i)
            FJobs.push_back(job);
        while (FIdle + FStarting < FJobs.size() && FThreads < MostThreads) {
            try {
                std::thread([this] { Serve(); }).detach();
            } catch (...) {
                break;
            }
            ++FThreads;
            ++FStarting;
        }
        FWake.notify_all();
    }

    // Takes back the offers of a job whose shares are all taken, so that
    // they neither start threads for nothing nor keep the job alive.
    void Withdraw(const std::shared_ptr<TShareJob>& job)
    {
        std::lock_guard lock(FLock);
        FJobs.erase(std::remove(FJobs.begin(), FJobs.end(), job), FJobs.end());
    }

private:
    static constexpr unsigned MostThreads = 32;

    void Serve()
    {
        std::unique_lock lock(FLock);
        --FStarting;
        for (;;) {
            ++FIdle;
            FWake.wait(lock, [this] { return !FJobs.empty(); });
            --FIdle;
            std::shared_ptr<TShareJob> job = std::move(FJobs.front());
            FJobs.pop_front();
            lock.unlock();
            if (job->RunShares()) {
                std::lock_guard done(job->Lock);
                job->Finished.notify_all();
            }
            // Let go of before the pool's lock is taken again: the last
            // holder frees the job, and what its shares threw, here.
            job.reset();
            lock.lock();
        }
    }

    const pid_t FProcess = ::getpid();
    std::mutex FLock;
    std::condition_variable FWake;
    std::deque<std::shared_ptr<TShareJob>> FJobs;
    unsigned FThreads = 0;
    unsigned FIdle = 0;
    unsigned FStarting = 0;
};

}  // namespace

void RunShares(unsigned count, const std::function<void(unsigned share)>& work)
{
    if (count == 0)
        return;
    if (count == 1) {
        work(0);
        return;
    }
    TSharePool* pool = nullptr;
    std::shared_ptr<TShareJob> job;
    try {
        pool = TSharePool::Get();
        if (pool)
            job = std::make_shared<TShareJob>(count, work);
    } catch (...) {
    }
    if (!job) {
        // Without memory for the job, or in a forked child, the caller runs
        // every share itself.
        std::exception_ptr first;
        for (unsigned share = 0; share < count; ++share) {
            try {
                work(share);
            } catch (...) {
                if (!first)
                    first = std::current_exception();
            }
        }
        if (first)
            std::rethrow_exception(first);
        return;
    }
    try {
        pool->Offer(job, count - 1);
    } catch (...) {
        // The shares not offered are the caller's.
    }
    try {
        work(0);
    } catch (...) {
        job->Errors[0] = std::current_exception();
    }
    ++job->Done;
    job->RunShares();
    pool->Withdraw(job);
    {
        std::unique_lock lock(job->Lock);
        job->Finished.wait(lock, [&] { return job->Done == count; });
    }
    for (const std::exception_ptr& error : job->Errors)
        if (error)
            std::rethrow_exception(error);
}

void RunSharesOver(std::size_t count, unsigned shares,
                   const std::function<void(unsigned share, std::size_t from, std::size_t to)>& work)
{
    RunShares(shares, [&](unsigned share) {
        work(share, ShareStart(count, share, shares), ShareStart(count, share + 1, shares));
    });
}

unsigned SharesFor(std::size_t size, std::size_t leastPerShare, unsigned most)
{
    // Asked once: the C library reads it from a system file at every call.
    static const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t worth = leastPerShare ? size / leastPerShare : size;
    return static_cast<unsigned>(std::max<std::size_t>(1, std::min<std::size_t>({worth, processors, most})));
}
