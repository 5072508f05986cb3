#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <utility>
#include <vector>

// The comparison sort that orders the raster list, written out so that every build gives
// the same order, ties included. std::sort leaves the order of equal elements to the
// standard library, and triangles of equal depth that overlap show whichever came last:
// the golden frame holds the order of the GNU library's introsort, which this repeats
// step for step (median-of-three quicksort down to runs of 16, heap sort past a depth of
// 2 log2 n, then one insertion sort), so that libc++ (the browser build) draws the same.
namespace morvane::draw_order {

namespace detail {

constexpr std::ptrdiff_t kRun = 16;

template <typename T, typename Less>
void PushHeap(T* first, std::ptrdiff_t hole, std::ptrdiff_t top, T value, Less& less) {
    std::ptrdiff_t parent = (hole - 1) / 2;
    while (hole > top && less(first[parent], value)) {
        first[hole] = std::move(first[parent]);
        hole = parent;
        parent = (hole - 1) / 2;
    }
    first[hole] = std::move(value);
}

template <typename T, typename Less>
void AdjustHeap(T* first, std::ptrdiff_t hole, std::ptrdiff_t length, T value, Less& less) {
    const std::ptrdiff_t top = hole;
    std::ptrdiff_t child = hole;
    while (child < (length - 1) / 2) {
        child = 2 * (child + 1);
        if (less(first[child], first[child - 1])) --child;
        first[hole] = std::move(first[child]);
        hole = child;
    }
    if ((length & 1) == 0 && child == (length - 2) / 2) {
        child = 2 * (child + 1);
        first[hole] = std::move(first[child - 1]);
        hole = child - 1;
    }
    PushHeap(first, hole, top, std::move(value), less);
}

template <typename T, typename Less>
void HeapSort(T* first, T* last, Less& less) {
    const std::ptrdiff_t length = last - first;
    if (length < 2) return;
    for (std::ptrdiff_t parent = (length - 2) / 2;; --parent) {
        AdjustHeap(first, parent, length, std::move(first[parent]), less);
        if (parent == 0) break;
    }
    while (last - first > 1) {
        --last;
        T value = std::move(*last);
        *last = std::move(*first);
        AdjustHeap(first, std::ptrdiff_t(0), last - first, std::move(value), less);
    }
}

template <typename T, typename Less>
void MoveMedianToFirst(T* result, T* a, T* b, T* c, Less& less) {
    if (less(*a, *b)) {
        if (less(*b, *c)) std::swap(*result, *b);
        else if (less(*a, *c)) std::swap(*result, *c);
        else std::swap(*result, *a);
    } else if (less(*a, *c)) {
        std::swap(*result, *a);
    } else if (less(*b, *c)) {
        std::swap(*result, *c);
    } else {
        std::swap(*result, *b);
    }
}

// Partitions [first, last) around *pivot, which lies before first; the sentinels on both
// sides keep the scans inside.
template <typename T, typename Less>
T* UnguardedPartition(T* first, T* last, T* pivot, Less& less) {
    for (;;) {
        while (less(*first, *pivot)) ++first;
        --last;
        while (less(*pivot, *last)) --last;
        if (!(first < last)) return first;
        std::swap(*first, *last);
        ++first;
    }
}

template <typename T, typename Less>
void IntroSortLoop(T* first, T* last, int depthLimit, Less& less) {
    while (last - first > kRun) {
        if (depthLimit == 0) {
            HeapSort(first, last, less);
            return;
        }
        --depthLimit;
        MoveMedianToFirst(first, first + 1, first + (last - first) / 2, last - 1, less);
        T* cut = UnguardedPartition(first + 1, last, first, less);
        IntroSortLoop(cut, last, depthLimit, less);
        last = cut;
    }
}

// Inserts *at into the sorted run before it, which holds an element not greater than it.
template <typename T, typename Less>
void UnguardedLinearInsert(T* at, Less& less) {
    T value = std::move(*at);
    T* next = at - 1;
    while (less(value, *next)) {
        *at = std::move(*next);
        at = next;
        --next;
    }
    *at = std::move(value);
}

template <typename T, typename Less>
void InsertionSort(T* first, T* last, Less& less) {
    if (first == last) return;
    for (T* i = first + 1; i != last; ++i) {
        if (less(*i, *first)) {
            T value = std::move(*i);
            std::move_backward(first, i, i + 1);
            *first = std::move(value);
        } else {
            UnguardedLinearInsert(i, less);
        }
    }
}

inline int FloorLog2(std::ptrdiff_t n) {
    int log = 0;
    while (n > 1) {
        n >>= 1;
        ++log;
    }
    return log;
}

// The whole of Sort's work on a part that its partitions left: the part's own partitions,
// and the final insertion sort restricted to it. Every element of an earlier part is not
// greater than every element of a later one, so the final pass never moves an element
// across a part's edge, and sorting the parts apart gives Sort's order exactly.
template <typename T, typename Less>
void SortPart(T* first, T* last, int depthLimit, Less& less) {
    IntroSortLoop(first, last, depthLimit, less);
    InsertionSort(first, last, less);
}

}  // namespace detail

// Parts per worker that SortOnTeam cuts a range into, at least.
constexpr std::ptrdiff_t kPartsPerWorker = 16;

// Sorts [first, last) by `less`, as std::sort does in the GNU library, ties included.
template <typename T, typename Less>
void Sort(T* first, T* last, Less less) {
    if (first == last) return;
    detail::IntroSortLoop(first, last, 2 * detail::FloorLog2(last - first), less);
    if (last - first > detail::kRun) {
        detail::InsertionSort(first, first + detail::kRun, less);
        for (T* i = first + detail::kRun; i != last; ++i) detail::UnguardedLinearInsert(i, less);
    } else {
        detail::InsertionSort(first, last, less);
    }
}

// A part of the range that SortOnTeam still has to sort, and the depth limit left for it.
template <typename T>
struct SortRange {
    T* first;
    T* last;
    int depthLimit;
};

// Sort's order on a team of `workers` threads. `team(job)` must call job(w) once for each
// w in 0..workers - 1, all at the same time, and return when all have returned. The parts
// left by a partition are independent, so they go to whichever worker is free: a worker
// partitions a part as Sort does, hands the right side on and goes on with the left, and
// sorts a part whole once it is short or out of depth. Only the first partition, of the
// whole range, is one worker's alone. `waiting` holds the parts handed on; reserved with
// SortOnTeamParts(workers), it never grows.
template <typename T, typename Less, typename Team>
void SortOnTeam(T* first, T* last, Less less, int workers, Team&& team, std::vector<SortRange<T>>& waiting) {
    const std::ptrdiff_t length = last - first;
    // Parts below this length are sorted whole: enough of them for every worker to keep
    // busy, and each long enough that handing it over costs little.
    const std::ptrdiff_t grain = std::max<std::ptrdiff_t>(8192, length / (std::ptrdiff_t(workers) * kPartsPerWorker));
    if (workers < 2 || length <= grain) {
        Sort(first, last, less);
        return;
    }
    std::mutex mutex;
    std::condition_variable changed;
    waiting.clear();
    waiting.push_back(SortRange<T>{first, last, 2 * detail::FloorLog2(length)});
    // Parts waiting or being worked on: the sort is done when none are.
    std::ptrdiff_t open = 1;
    team([&](int) {
        Less ownLess = less;
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            changed.wait(lock, [&] { return !waiting.empty() || open == 0; });
            if (waiting.empty()) return;
            SortRange<T> part = waiting.back();
            waiting.pop_back();
            lock.unlock();
            // The steps of IntroSortLoop, handing each right side on while the part is long.
            while (part.last - part.first > grain && part.depthLimit > 0) {
                --part.depthLimit;
                detail::MoveMedianToFirst(part.first, part.first + 1, part.first + (part.last - part.first) / 2,
                                          part.last - 1, ownLess);
                T* cut = detail::UnguardedPartition(part.first + 1, part.last, part.first, ownLess);
                {
                    std::lock_guard<std::mutex> hand(mutex);
                    waiting.push_back(SortRange<T>{cut, part.last, part.depthLimit});
                    ++open;
                }
                changed.notify_one();
                part.last = cut;
            }
            detail::SortPart(part.first, part.last, part.depthLimit, ownLess);
            lock.lock();
            if (--open == 0) changed.notify_all();
        }
    });
}

// Room for every part SortOnTeam on `workers` workers can hand on: each is the right side
// of a partition of a part longer than the grain, the parts of one level of partitions
// are disjoint, so a level has fewer than kPartsPerWorker per worker of them, and there are
// at most 2 log2 n + 1 levels, fewer than 128 for any range in memory.
inline std::size_t SortOnTeamParts(int workers) {
    return std::size_t(std::max(workers, 1)) * kPartsPerWorker * 128;
}

}  // namespace morvane::draw_order
