// What a fuzz target asserts: a property that fails is a finding, which
// libFuzzer reports with the input that made it.
#pragma once

#include <cstdio>
#include <cstdlib>

#define RV_FUZZ_CHECK(condition)                                                                  \
    do {                                                                                          \
        if (!(condition)) {                                                                       \
            std::fprintf(stderr, "%s:%d: property does not hold: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                         \
        }                                                                                         \
    } while (0)
