#include "pack/huffman_builder.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace zel {

void buildCodeLengths(const uint32_t* freq, int count, int maxLength, uint8_t* lengths) {
    std::memset(lengths, 0, size_t(count));
    std::vector<int> order;
    for (int s = 0; s < count; s++)
        if (freq[s] != 0) order.push_back(s);
    int n = int(order.size());
    if (n == 0) return;
    if (n == 1) {
        lengths[order[0]] = 1;
        return;
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return freq[a] < freq[b]; });

    // Huffman tree by the two-queue method: leaves in rising frequency, the
    // made nodes come out in rising weight too.
    std::vector<uint64_t> weight(size_t(2 * n));
    std::vector<int> parent(size_t(2 * n), -1);
    for (int i = 0; i < n; i++) weight[size_t(i)] = freq[order[size_t(i)]];
    int leaf = 0, node = n, made = n;
    auto takeSmallest = [&]() {
        if (leaf < n && (node >= made || weight[size_t(leaf)] <= weight[size_t(node)]))
            return leaf++;
        return node++;
    };
    while (made < 2 * n - 1) {
        int a = takeSmallest();
        int b = takeSmallest();
        weight[size_t(made)] = weight[size_t(a)] + weight[size_t(b)];
        parent[size_t(a)] = parent[size_t(b)] = made;
        made++;
    }
    std::vector<int> depth(size_t(2 * n - 1), 0);
    for (int i = 2 * n - 3; i >= 0; i--) depth[size_t(i)] = depth[size_t(parent[size_t(i)])] + 1;

    // Count codes per length, folding the too-long ones into maxLength and
    // then lengthening the deepest codes that still have room until the code
    // space is no longer over-filled.
    int lengthCount[64] = {};
    for (int i = 0; i < n; i++) lengthCount[std::min(depth[size_t(i)], maxLength)]++;
    uint64_t space = 0, full = uint64_t(1) << maxLength;
    for (int l = 1; l <= maxLength; l++) space += uint64_t(lengthCount[l]) << (maxLength - l);
    while (space > full) {
        int l = maxLength - 1;
        while (lengthCount[l] == 0) l--;
        lengthCount[l]--;
        lengthCount[l + 1]++;
        space -= uint64_t(1) << (maxLength - l - 1);
    }
    // Lengthening may leave room: shorten the longest codes that fit it.
    for (int l = maxLength; l > 1 && space < full;) {
        if (lengthCount[l] > 0 && space + (uint64_t(1) << (maxLength - l)) <= full) {
            lengthCount[l]--;
            lengthCount[l - 1]++;
            space += uint64_t(1) << (maxLength - l);
        } else {
            l--;
        }
    }
    // The most frequent symbols take the shortest codes.
    int idx = n - 1;
    for (int l = 1; l <= maxLength; l++)
        for (int k = 0; k < lengthCount[l]; k++) lengths[order[size_t(idx--)]] = uint8_t(l);
}

void buildCanonicalCodes(const uint8_t* lengths, int count, uint16_t* codes) {
    int lengthCount[16] = {};
    for (int s = 0; s < count; s++) lengthCount[lengths[s]]++;
    lengthCount[0] = 0;
    uint32_t next[16] = {};
    uint32_t code = 0;
    for (int l = 1; l < 16; l++) {
        code = (code + uint32_t(lengthCount[l - 1])) << 1;
        next[l] = code;
    }
    for (int s = 0; s < count; s++)
        codes[s] = lengths[s] ? uint16_t(next[lengths[s]]++) : 0;
}

}  // namespace zel
