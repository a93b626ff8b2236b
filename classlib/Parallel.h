// Work shared among a few threads for a moment, the caller's among them.
#pragma once

#include <cstddef>
#include <functional>

// Runs work(0) .. work(count - 1) side by side: share 0 on the calling
// thread, each other share on a thread of its own, and returns once every
// share has ended. When no more threads are to be had, the caller runs the
// shares left itself. An exception a share throws is thrown again on the
// caller once all have ended (the lowest share's, when several throw).
void RunShares(unsigned count, const std::function<void(unsigned share)>& work);

// How many shares a job of `size` takes when each share is worth its thread
// only from `leastPerShare` on: at least one, at most the processors there are
// and at most `most`.
unsigned SharesFor(std::size_t size, std::size_t leastPerShare, unsigned most);

