/*
 * Merges the cars that follow another car into those placed by their own id.
 */
#include "carhistory.h"

#include <algorithm>

std::vector<size_t> protocolOrder(const std::vector<qint64> &ids, const std::vector<qint64> &afterIds)
{
    std::vector<size_t> following;
    for (size_t i = 0; i < afterIds.size(); ++i) {
        if (afterIds[i] != 0) {
            following.push_back(i);
        }
    }
    if (following.empty()) {
        return {};
    }
    // Stable, so cars that follow the same one keep the order they were read in.
    std::stable_sort(following.begin(), following.end(),
        [&afterIds](size_t a, size_t b) { return afterIds[a] < afterIds[b]; });
    std::vector<size_t> order;
    order.reserve(ids.size());
    auto next = following.begin();
    for (size_t i = 0; i < ids.size(); ++i) {
        if (afterIds[i] != 0) {
            continue;
        }
        // With ids 1, 2, 3, 4 and car 4 after 1, 1 < 2 puts it before car 2: positions 0, 3, 1, 2.
        while (next != following.end() && afterIds[*next] < ids[i]) {
            order.push_back(*next++);
        }
        order.push_back(i);
    }
    order.insert(order.end(), next, following.end());
    return order;
}
