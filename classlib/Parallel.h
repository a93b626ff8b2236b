// Work shared among a few threads for a moment, the caller's among them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <iterator>
#include <vector>

// Runs work(0) .. work(count - 1) side by side: share 0 on the calling
// thread, the others on threads kept for this (started when first needed)
// and on the caller as it becomes free, and returns once every share has
// ended. When no more threads are to be had, the caller runs the shares left
// itself. A share may call RunShares again. An exception a share throws is
// thrown again on the caller once all have ended (the lowest share's, when
// several throw).
void RunShares(unsigned count, const std::function<void(unsigned share)>& work);

// How many shares a job of `size` takes when each share is worth its thread
// only from `leastPerShare` on: at least one, at most the processors there are
// and at most `most`.
constexpr unsigned MostShares = 8;
unsigned SharesFor(std::size_t size, std::size_t leastPerShare, unsigned most = MostShares);

// Where share `share` of `shares` consecutive parts of [0, count) starts;
// share `shares` is count.
inline std::size_t ShareStart(std::size_t count, unsigned share, unsigned shares)
{
    return count * share / shares;
}

// RunShares over [0, count) cut into `shares` consecutive parts: work(share,
// from, to) for each.
void RunSharesOver(std::size_t count, unsigned shares,
                   const std::function<void(unsigned share, std::size_t from, std::size_t to)>& work);

// Room for `total` items in all, grown as push_back would grow it (to at
// least twice what it held), so that growing it a little at a time stays
// linear; nothing when there is room already.
template <typename T>
void ReserveGrowing(std::vector<T>& target, std::size_t total)
{
    if (total > target.capacity())
        target.reserve(std::max(total, 2 * target.capacity()));
}

// The parts' items moved onto the end of target, part after part.
template <typename T>
void AppendParts(std::vector<T>& target, std::vector<std::vector<T>>& parts)
{
    // Room for them all at once.
    std::size_t total = target.size();
    for (const std::vector<T>& part : parts)
        total += part.size();
    ReserveGrowing(target, total);
    for (std::vector<T>& part : parts)
        target.insert(target.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
}

// Sorts items as std::sort would, a part of them on each of `shares` threads
// and the parts then merged two by two, side by side. Where less leaves no
// two items equal, the order is the one std::sort gives.
template <typename T, typename Less>
void SortShared(std::vector<T>& items, Less less, unsigned shares)
{
    if (shares <= 1 || items.size() < 2 * std::size_t{shares}) {
        std::sort(items.begin(), items.end(), less);
        return;
    }
    const auto at = [&](std::vector<T>& v, std::size_t i) { return v.begin() + static_cast<std::ptrdiff_t>(i); };
    std::vector<std::size_t> bounds(shares + 1);
    for (unsigned share = 0; share <= shares; ++share)
        bounds[share] = ShareStart(items.size(), share, shares);
    RunShares(shares, [&](unsigned share) { std::sort(at(items, bounds[share]), at(items, bounds[share + 1]), less); });
    std::vector<T> merged(items.size());
    while (bounds.size() > 2) {
        const std::size_t runs = bounds.size() - 1;
        RunShares(static_cast<unsigned>((runs + 1) / 2), [&](unsigned pair) {
            const std::size_t from = bounds[2 * pair];
            const std::size_t middle = bounds[std::min<std::size_t>(2 * pair + 1, runs)];
            const std::size_t to = bounds[std::min<std::size_t>(2 * pair + 2, runs)];
            std::merge(at(items, from), at(items, middle), at(items, middle), at(items, to), at(merged, from), less);
        });
        std::vector<std::size_t> next;
        for (std::size_t i = 0; i < runs; i += 2)
            next.push_back(bounds[i]);
        next.push_back(bounds[runs]);
        bounds.swap(next);
        items.swap(merged);
    }
}
