#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <random>
#include <utility>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "classlib/Parallel.h"

// Under the address sanitizer the allocator stays the sanitizer's, which
// tells a block freed the wrong way for the whole test program; the test that
// fails allocations then does not run.
#if defined(__SANITIZE_ADDRESS__)
#define TENVAREL_OWN_ALLOCATOR 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TENVAREL_OWN_ALLOCATOR 0
#endif
#endif
#ifndef TENVAREL_OWN_ALLOCATOR
#define TENVAREL_OWN_ALLOCATOR 1
#endif

namespace {

// Allocations on this thread that may still succeed before each one fails
// with std::bad_alloc; -1: all succeed. A test sets it around one call. The
// plain and the array forms of new and delete are replaced together, so that
// each block goes back the way it came; the aligned forms stay the library's,
// which pairs them itself.
thread_local int AllocationsLeft = -1;

}  // namespace

#if TENVAREL_OWN_ALLOCATOR

void* operator new(std::size_t size)
{
    if (AllocationsLeft == 0)
        throw std::bad_alloc();
    if (AllocationsLeft > 0)
        --AllocationsLeft;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size)
{
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return operator new(size, std::nothrow);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
#endif

namespace {

// Every share runs once, the first on the caller, and all have ended when
// RunShares returns; a share that throws is told on the caller, the lowest
// first, after the others have run.
TEST(RunShares, RunsEachShareOnceAndTellsTheFirstFailure)
{
    for (unsigned count : {0u, 1u, 2u, 7u}) {
        std::vector<std::atomic<int>> runs(count);
        std::thread::id first;
        RunShares(count, [&](unsigned share) {
            if (share == 0)
                first = std::this_thread::get_id();
            ++runs[share];
        });
        for (unsigned share = 0; share < count; ++share)
            EXPECT_EQ(runs[share], 1) << share << " of " << count;
        if (count > 0) {
            EXPECT_EQ(first, std::this_thread::get_id());
        }
    }

    std::atomic<int> ended{0};
    try {
        RunShares(5, [&](unsigned share) {
            ++ended;
            if (share == 3 || share == 1)
                throw std::runtime_error("share " + std::to_string(share));
        });
        ADD_FAILURE() << "no failure told";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "share 1");
    }
    EXPECT_EQ(ended, 5);
}

// Wherever memory runs out in RunShares (the pool, the job, the offers, a
// thread to start), every share runs once and the call returns as usual.
// More shares than the pool keeps threads for, so that threads are started
// and offers queued however many earlier tests left waiting.
TEST(RunShares, AThreadWithoutMemoryLeavesItsSharesToTheCaller)
{
    if (!TENVAREL_OWN_ALLOCATOR)
        GTEST_SKIP() << "the sanitizer's allocator cannot be made to fail";
    constexpr unsigned Shares = 40;
    for (int allowed = 0; allowed < 12; ++allowed) {
        std::vector<std::atomic<int>> runs(Shares);
        AllocationsLeft = allowed;
        RunShares(Shares, [&](unsigned share) { ++runs[share]; });
        AllocationsLeft = -1;
        for (unsigned share = 0; share < Shares; ++share)
            EXPECT_EQ(runs[share], 1) << share << ", " << allowed << " allocations allowed";
    }
}

// A share may share its own work out again, on every level at once, and
// all of it is done once the outer call returns.
TEST(RunShares, AShareMayShareItsWorkAgain)
{
    std::atomic<int> inner{0};
    RunShares(8, [&](unsigned) {
        RunShares(8, [&](unsigned) {
            RunShares(3, [&](unsigned) { ++inner; });
        });
    });
    EXPECT_EQ(inner, 8 * 8 * 3);
}

// A child process made by fork() has none of the kept threads: its shares
// all run on its one thread, and the call returns.
TEST(RunShares, AForkedChildRunsItsSharesItself)
{
    RunShares(8, [](unsigned) {});  // the threads are kept in the parent
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::atomic<int> runs{0};
        RunShares(8, [&](unsigned) { ++runs; });
        ::_exit(runs == 8 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The parts of a range follow one another and cover it, the empty ones too.
TEST(RunShares, PartsOfARangeCoverItInOrder)
{
    for (std::size_t count : {0u, 1u, 5u, 1000u})
        for (unsigned shares = 1; shares <= 8; ++shares) {
            std::vector<std::pair<std::size_t, std::size_t>> parts(shares);
            RunSharesOver(count, shares, [&](unsigned share, std::size_t from, std::size_t to) {
                parts[share] = {from, to};
            });
            std::size_t next = 0;
            for (const auto& [from, to] : parts) {
                EXPECT_EQ(from, next) << count << " in " << shares;
                EXPECT_LE(from, to);
                next = to;
            }
            EXPECT_EQ(next, count) << count << " in " << shares;
        }
}

TEST(RunShares, SharesForAJobAreBoundedByItsSizeAndTheMost)
{
    EXPECT_EQ(SharesFor(0, 1024, 8), 1u);
    EXPECT_EQ(SharesFor(1023, 1024, 8), 1u);
    EXPECT_LE(SharesFor(1u << 30, 1024, 3), 3u);
    EXPECT_GE(SharesFor(1u << 30, 1024, 3), 1u);
    EXPECT_LE(SharesFor(3 * 1024, 1024, 8), 3u);
}

// Sorted in parts and merged, the order is std::sort's, for any number of
// parts against the items, runs of equal keys told apart by their place.
TEST(RunShares, SortSharedGivesTheOrderOfOneSort)
{
    std::mt19937 random(11);
    for (std::size_t count : {0u, 1u, 5u, 1000u, 40001u}) {
        std::vector<std::pair<unsigned, std::size_t>> items;
        for (std::size_t i = 0; i < count; ++i)
            items.emplace_back(static_cast<unsigned>(random() % 97), i);
        auto expected = items;
        std::sort(expected.begin(), expected.end());
        for (unsigned shares : {1u, 2u, 3u, 7u, 8u}) {
            auto got = items;
            SortShared(got, std::less<>(), shares);
            EXPECT_EQ(got, expected) << count << " in " << shares;
        }
    }
}

}  // namespace
