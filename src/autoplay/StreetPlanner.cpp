/*
 * Runs Dijkstra's search over junctions paired with arrival headings, so that turns can be priced.
 * run() must come first, as it fills the cost and predecessor tables; readyToLeave() then picks an
 * arrival heading, and way() walks the predecessors back from it.
 */
#include "autoplay/StreetPlanner.h"

#include <algorithm>
#include <functional>
#include <queue>

#include "autoplay/StreetGrid.h"

namespace autoplay {

void StreetPlanner::run(const std::vector<Start>& starts) {
    cost_.fill(kNone);
    from_.fill(-1);
    using Item = std::pair<float, int>;
    std::priority_queue<Item, std::vector<Item>, std::greater<>> open;
    for (const Start& s : starts) {
        int k = key(s.i, s.j, s.heading);
        if (s.seconds < cost_[static_cast<size_t>(k)]) {
            cost_[static_cast<size_t>(k)] = s.seconds;
            open.push({s.seconds, k});
        }
    }
    const float block = StreetGrid::kPitch / pace_;
    while (!open.empty()) {
        auto [c, k] = open.top();
        open.pop();
        // A state is pushed again whenever its cost drops, so outdated entries are skipped here.
        if (c > cost_[static_cast<size_t>(k)]) continue;
        // Undoes key(): 117 gives i = 2, j = 7, h = 1.
        int i = k / 44, j = (k / 4) % 11, h = k % 4;
        for (int d = 0; d < 4; ++d) {
            if (d == (h + 2) % 4 || !StreetGrid::linked(i, j, d)) continue;
            int n = key(i + StreetGrid::kDi[static_cast<size_t>(d)],
                        j + StreetGrid::kDj[static_cast<size_t>(d)], d);
            float nc = c + block + (d == h ? 0.0f : turn_);
            if (nc < cost_[static_cast<size_t>(n)]) {
                cost_[static_cast<size_t>(n)] = nc;
                from_[static_cast<size_t>(n)] = k;
                open.push({nc, n});
            }
        }
    }
}

std::pair<float, int> StreetPlanner::readyToLeave(int i, int j, int out) const {
    float best = kNone;
    int with = -1;
    for (int h = 0; h < 4; ++h) {
        // Arriving opposite to out would need a U-turn. If no other heading is reachable, the
        // result is kNone with -1, which is no valid heading for way().
        if (h == (out + 2) % 4) continue;
        float c = cost_[static_cast<size_t>(key(i, j, h))] + (h == out ? 0.0f : turn_);
        if (c < best) best = c, with = h;
    }
    return {best, with};
}

std::vector<std::array<int, 3>> StreetPlanner::way(int i, int j, int h) const {
    std::vector<std::array<int, 3>> out;
    // The walk ends at predecessor -1; an unreached state has that too and yields just itself.
    for (int k = key(i, j, h); k >= 0; k = from_[static_cast<size_t>(k)])
        out.push_back({k / 44, (k / 4) % 11, k % 4});
    std::reverse(out.begin(), out.end());
    return out;
}

}  // namespace autoplay
