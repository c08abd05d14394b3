#pragma once

namespace testsupport
{

// Stands in for the engine's millisecond clock while it lives: the engine reads the time the
// test sets, so which voice is oldest or how long a note was held never depends on how long
// the test takes. One at a time; the real clock comes back when it goes.
class ManualClock
{
public:
    explicit ManualClock(double startMilliseconds = 1000.0);
    ~ManualClock();
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    void set(double milliseconds) noexcept;
    void advance(double milliseconds) noexcept;
};

} // namespace testsupport
