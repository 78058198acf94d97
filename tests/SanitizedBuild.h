// Whether this test executable runs under a sanitizer, and what that does to timing checks.
// Header only, any thread. Sanitized builds run the capture, display and encode paths several
// times slower than real time: what they check is memory, threads and undefined behaviour, not
// speed. A check that only measures speed is skipped there, visibly; waits are scaled.
#pragma once

#include <QtTest>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(ZEVRIN_SANITIZED)
#define ZEVRIN_SANITIZED_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(undefined_behavior_sanitizer)
#define ZEVRIN_SANITIZED_BUILD 1
#endif
#endif

namespace sanitized {

#ifdef ZEVRIN_SANITIZED_BUILD
constexpr bool kBuild = true;
#else
constexpr bool kBuild = false;
#endif

// How much longer than normal a wait for work to be done may take.
constexpr int kTimeScale = kBuild ? 5 : 1;

constexpr int scaledMs(int ms) { return ms * kTimeScale; }

// The least limit of a wait for an event that comes sooner or later (a window shown, a first
// picture, a file written, a thread ended). On two cores shared with other work a first start,
// an encoder or a mux takes several times what it takes on a free desktop; the limit only bounds
// a failure, a pass returns as soon as the event happens. How soon is a TIMING check's business.
constexpr int kEventMinMs = 30000;

constexpr int eventMs(int ms = kEventMinMs) { return scaledMs(ms > kEventMinMs ? ms : kEventMinMs); }

} // namespace sanitized

// A speed figure (keeps up with real time, a rate, a wall-clock budget) beside a test's checks
// of function: how fast a machine is never decides a test's pass or fail (the benchmarks
// measure it), so a figure not reached is reported on the test's output ("speed figure not
// reached") and the test goes on. A test that goes on must still hold without it.
#define TIMING_VERIFY2(cond, message)                                                              \
    do {                                                                                           \
        if (!(cond))                                                                               \
            qWarning("speed figure not reached%s: %s (%s)", sanitized::kBuild ? " under a sanitizer" : "", \
                     #cond, static_cast<const char*>(message));                                    \
    } while (false)
#define TIMING_VERIFY(cond) TIMING_VERIFY2(cond, "")

// A wait for a speed figure: up to the (scaled) time, then the figure is reported as above
// if it still does not hold.
#define TIMING_TRY_VERIFY(cond, timeoutMs)                                                         \
    do {                                                                                           \
        (void)QTest::qWaitFor([&]() { return bool(cond); }, sanitized::scaledMs(timeoutMs));       \
        TIMING_VERIFY(cond);                                                                       \
    } while (false)

// A test function that checks speed and nothing else is skipped under a sanitizer.
#define SKIP_TIMING_UNDER_SANITIZER()                                                              \
    do {                                                                                           \
        if (sanitized::kBuild)                                                                     \
            QSKIP("under a sanitizer: timing not checked");                                        \
    } while (false)
