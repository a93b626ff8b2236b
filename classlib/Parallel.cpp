#include "classlib/Parallel.h"

#include <algorithm>
#include <exception>
#include <thread>
#include <vector>

void RunShares(unsigned count, const std::function<void(unsigned share)>& work)
{
    if (count == 0)
        return;
    std::vector<std::exception_ptr> errors(count);
    const auto run = [&](unsigned share) {
        try {
            work(share);
        } catch (...) {
            errors[share] = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(count - 1);
    unsigned started = 1;
    for (; started < count; ++started) {
        try {
            threads.emplace_back(run, started);
        } catch (...) {
            // No more threads to be had (or no memory to start one): the
            // caller runs the shares left itself.
            break;
        }
    }
    run(0);
    for (unsigned share = started; share < count; ++share)
        run(share);
    for (std::thread& thread : threads)
        thread.join();
    for (const std::exception_ptr& error : errors)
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
