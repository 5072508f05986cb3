// The raster list's sort gives one order in every build: the order of the GNU library's
// std::sort, which the golden frame holds, ties included.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

#include "draw_order_sort.h"
#include "frame_workers.h"

namespace morvane {
namespace {

bool ByDepth(uint64_t a, uint64_t b) { return (a >> 32) < (b >> 32); }

// Keys of `count` elements with `depths` distinct depths; the low half numbers them, so
// that two sorts with another order of ties differ.
std::vector<uint64_t> Keys(std::size_t count, uint32_t depths, uint64_t seed) {
    std::mt19937_64 random(seed);
    std::vector<uint64_t> keys(count);
    for (std::size_t i = 0; i < count; ++i) keys[i] = uint64_t(uint32_t(random() % depths)) << 32 | i;
    return keys;
}

// Depths chosen while the library sorts, so that each partition is as uneven as it can be
// (McIlroy's adversary): the sort falls back to its heap sort.
std::vector<uint64_t> KeysThatDefeatQuicksort(int count) {
    const std::size_t size = std::size_t(count);
    std::vector<int> value(size, count - 1);
    const int gas = count - 1;
    int solid = 0, candidate = 0;
    std::vector<int> order(size);
    for (int i = 0; i < count; ++i) order[std::size_t(i)] = i;
    std::sort(order.begin(), order.end(), [&](int x, int y) {
        int& vx = value[std::size_t(x)];
        int& vy = value[std::size_t(y)];
        if (vx == gas && vy == gas) (x == candidate ? vx : vy) = solid++;
        if (vx == gas) candidate = x;
        else if (vy == gas) candidate = y;
        return vx < vy;
    });
    std::vector<uint64_t> keys(size);
    for (int i = 0; i < count; ++i) keys[std::size_t(i)] = uint64_t(value[std::size_t(i)] / 3) << 32 | uint64_t(i);
    return keys;
}

TEST(ViewerDrawOrder, SortsByDepth) {
    std::vector<uint64_t> keys = Keys(5000, 300, 1);
    draw_order::Sort(keys.data(), keys.data() + keys.size(), ByDepth);
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end(), ByDepth));
}

// A team of workers gives the one-thread order, ties included, however the parts fall to
// the workers: long runs of few and many depths, and the input that drives every part
// into the heap sort.
TEST(ViewerDrawOrder, ATeamSortsAsOneThreadDoes) {
    std::vector<std::vector<uint64_t>> inputs;
    for (uint32_t depths : {3u, 700u, 1000000u}) inputs.push_back(Keys(200000, depths, depths));
    inputs.push_back(KeysThatDefeatQuicksort(100000));
    for (int workers : {2, 3, 8}) {
        FrameWorkers team(workers);
        for (const std::vector<uint64_t>& input : inputs) {
            std::vector<uint64_t> expected = input;
            draw_order::Sort(expected.data(), expected.data() + expected.size(), ByDepth);
            std::vector<uint64_t> sorted = input;
            std::vector<draw_order::SortRange<uint64_t>> parts;
            parts.reserve(draw_order::SortOnTeamParts(workers));
            const std::size_t room = parts.capacity();
            draw_order::SortOnTeam(sorted.data(), sorted.data() + sorted.size(), ByDepth, workers,
                                   [&team](auto&& job) { team.Run(job); }, parts);
            EXPECT_EQ(parts.capacity(), room) << "the parts outgrew their room";
            ASSERT_EQ(sorted, expected) << workers << " workers, " << input.size() << " keys";
        }
    }
}

#ifdef __GLIBCXX__
TEST(ViewerDrawOrder, OrdersTiesAsTheGnuLibrarysSort) {
    struct Case {
        std::size_t count;
        uint32_t depths;
    };
    // Runs within the insertion sort's reach, around its limit of 16, and long ones with
    // few and many ties.
    const Case cases[] = {{0, 1}, {1, 1}, {5, 2}, {16, 3}, {17, 3}, {40, 2}, {1000, 4}, {1000, 900}, {40000, 50},
                          {40000, 30000}};
    for (const Case& c : cases) {
        for (uint64_t seed = 0; seed < 4; ++seed) {
            std::vector<uint64_t> expected = Keys(c.count, c.depths, seed);
            std::vector<uint64_t> sorted = expected;
            std::sort(expected.begin(), expected.end(), ByDepth);
            draw_order::Sort(sorted.data(), sorted.data() + sorted.size(), ByDepth);
            ASSERT_EQ(sorted, expected) << c.count << " keys of " << c.depths << " depths, seed " << seed;
        }
    }
    for (int count : {300, 5000}) {
        std::vector<uint64_t> expected = KeysThatDefeatQuicksort(count);
        std::vector<uint64_t> sorted = expected;
        std::sort(expected.begin(), expected.end(), ByDepth);
        draw_order::Sort(sorted.data(), sorted.data() + sorted.size(), ByDepth);
        ASSERT_EQ(sorted, expected) << count << " keys against quicksort";
    }
}
#endif

}  // namespace
}  // namespace morvane
