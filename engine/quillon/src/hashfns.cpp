/*
 * Integer helpers for hash tables: a primality test, a base-2 logarithm and a key mixer.
 */
#include "quillon/hashfns.h"

int cHashHelperFunctions::is_prime(int n) {
    if (n < 2)
        return 0;
    if (n % 2 == 0)
        return n == 2 ? 1 : 0;
    // The product is widened because d * d can overflow an int when n is near INT_MAX.
    for (int d = 3; static_cast<long long>(d) * d <= n; d += 2)
        if (n % d == 0)
            return 0;
    return 1;
}

int cHashHelperFunctions::hashlog2(int n) {
    int log = 0;
    while (n > 1) {
        n >>= 1;
        ++log;
    }
    // Rounded down, but at least 1: 1000 gives 9, while 0 and 1 give 1.
    return log < 1 ? 1 : log;
}

// A multiplicative mix so that neighbouring keys spread over the slots.
unsigned cHashFunctions::Hash(int key) {
    unsigned h = static_cast<unsigned>(key);
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    return h;
}
