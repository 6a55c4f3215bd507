// The adaptive predictor of the AUDIO_PREDICT filter, one per channel. The
// decoder and the encoder both run it over the same byte pairs, so the coded
// stream stays in step with what the decoder reconstructs.
#pragma once
#include <cstdint>

namespace zel {

struct AudioPredictor {
    uint32_t prev = 0;  // the last reconstructed byte
    int32_t prevDelta = 0, K1 = 0, K2 = 0, K3 = 0, D1 = 0, D2 = 0, D3 = 0;
    uint32_t E[7] = {};  // summed errors of the candidate weight changes
    uint32_t n = 0;

    // Shifts the delta history and returns the predicted next byte.
    uint32_t predict() {
        D3 = D2;
        D2 = prevDelta - D1;
        D1 = prevDelta;
        uint32_t sum = 8 * prev + uint32_t(K1) * uint32_t(D1) + uint32_t(K2) * uint32_t(D2) +
                       uint32_t(K3) * uint32_t(D3);
        return (sum >> 3) & 0xFF;
    }

    // Takes in one position: coded is the byte of the filtered stream,
    // value the reconstructed one (prediction - coded). Every 32 positions
    // the weight change with the least error is applied.
    void update(uint32_t coded, uint32_t value) {
        prevDelta = static_cast<int8_t>(static_cast<uint8_t>(value - prev));
        prev = value;
        int32_t D = static_cast<int8_t>(static_cast<uint8_t>(coded)) * 8;
        E[0] += absDiff(D);
        E[1] += absDiff(D - D1);
        E[2] += absDiff(D + D1);
        E[3] += absDiff(D - D2);
        E[4] += absDiff(D + D2);
        E[5] += absDiff(D - D3);
        E[6] += absDiff(D + D3);
        if ((n & 0x1F) == 0) {
            uint32_t best = 0;
            for (uint32_t j = 1; j < 7; j++) {
                if (E[j] < E[best]) best = j;
            }
            for (uint32_t& e : E) e = 0;
            switch (best) {
            case 1: if (K1 >= -16) K1--; break;
            case 2: if (K1 < 16) K1++; break;
            case 3: if (K2 >= -16) K2--; break;
            case 4: if (K2 < 16) K2++; break;
            case 5: if (K3 >= -16) K3--; break;
            case 6: if (K3 < 16) K3++; break;
            default: break;
            }
        }
        n++;
    }

    static uint32_t absDiff(int32_t v) { return static_cast<uint32_t>(v < 0 ? -v : v); }
};

}  // namespace zel
