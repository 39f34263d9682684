// Support of the system's hash tables.
#pragma once

class cHashHelperFunctions {
public:
    // 1 exactly for primes.
    static int is_prime(int n);
    // The modulus of the probe step's exponent for a table of n slots:
    // floor(log2(n)), at least 1.
    static int hashlog2(int n);
};

class cHashFunctions {
public:
    static unsigned Hash(int key);
    static int IsEqual(int a, int b) { return a == b; }
};
