#pragma once
// A clock for the frame timer whose every reading is listed in advance, so a test knows
// exactly which readings a tick takes and nothing ever sleeps.

#include "support/clock.h"

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <stdexcept>

namespace fakes {

// Thrown through tick() when it reads past the script, so a wait that never ends on
// its own fails the test instead of hanging it.
class ScriptExhausted : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ScriptedClock final : public Clock {
public:
    // A clock with a high-resolution counter of the given frequency.
    static ScriptedClock withCounter(std::int64_t frequency, std::initializer_list<std::int64_t> readings)
    {
        ScriptedClock clock;
        clock.hasCounter_ = true;
        clock.frequency_ = frequency;
        clock.counts_ = readings;
        return clock;
    }

    // A platform without the counter: only the millisecond clock answers.
    static ScriptedClock withMilliseconds(std::initializer_list<std::int32_t> readings)
    {
        ScriptedClock clock;
        clock.milliseconds_ = readings;
        return clock;
    }

    bool queryFrequency(std::int64_t& countsPerSecond) override
    {
        if (hasCounter_) {
            countsPerSecond = frequency_;
        }
        return hasCounter_;
    }

    std::int64_t readCounter() override
    {
        ++counterReads;
        if (counts_.empty()) {
            throw ScriptExhausted("counter read more often than scripted");
        }
        const std::int64_t value = counts_.front();
        counts_.pop_front();
        return value;
    }

    std::int32_t readMilliseconds() override
    {
        ++clockReads;
        if (milliseconds_.empty()) {
            throw ScriptExhausted("millisecond clock read more often than scripted");
        }
        const std::int32_t value = milliseconds_.front();
        milliseconds_.pop_front();
        return value;
    }

    void addCounts(std::initializer_list<std::int64_t> readings) { counts_.insert(counts_.end(), readings); }
    void addMilliseconds(std::initializer_list<std::int32_t> readings)
    {
        milliseconds_.insert(milliseconds_.end(), readings);
    }

    [[nodiscard]] bool scriptUsedUp() const { return counts_.empty() && milliseconds_.empty(); }

    int counterReads = 0;
    int clockReads = 0;

private:
    ScriptedClock() = default;

    bool hasCounter_ = false;
    std::int64_t frequency_ = 0;
    std::deque<std::int64_t> counts_;
    std::deque<std::int32_t> milliseconds_;
};

} // namespace fakes
