// Page send throttle: the timer gate, the release rule and each quantity's change threshold.
#include "orvikview/app/kit/GuiLog.h"
#include "orvikview/pages/valueThrottle.h"
#include "tests/orvikview/GuiTestApp.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Checks the throttle with a table of single edits and one longer sequence of edits. Probe turns a
// Field into the matching last value and pass call, so a table row can name a quantity instead of
// a method. For a row, a new throttle and timer are set up, the last value is seeded and the timer
// perhaps started; then the result, the last value and the timer are compared. The sequence keeps
// one throttle, to show what a drop leaves for the next edit. The tests run no event loop, so a
// started timer counts as running until stop().
enum class Field { Db, Delay, CompThreshold, CompRatio, LimitRatio, PeqGain, PeqFreq, PeqQ, Hpf, Lpf };

// Sets the last value of the field, runs its test with value, reads the last value back.
struct Probe {
    valueThrottle& t;

    void setLast(Field f, double v)
    {
        switch (f) {
            case Field::Db: t.lastDb = v; break;
            case Field::Delay: t.lastDelayMs = v; break;
            case Field::CompThreshold: t.lastDrcThreshold = float(v); break;
            case Field::CompRatio:
            // Both ratio fields share one stored value; they differ in the flag that run() hands
            // to passDrc.
            case Field::LimitRatio: t.lastDrcRatio = float(v); break;
            case Field::PeqGain: t.lastPeqGain = float(v); break;
            case Field::PeqFreq: t.lastPeqFreq = float(v); break;
            case Field::PeqQ: t.lastPeqQ = float(v); break;
            case Field::Hpf: t.lastHpfFreq = float(v); break;
            case Field::Lpf: t.lastLpfFreq = float(v); break;
        }
    }

    double last(Field f) const
    {
        switch (f) {
            case Field::Db: return t.lastDb;
            case Field::Delay: return t.lastDelayMs;
            case Field::CompThreshold: return t.lastDrcThreshold;
            case Field::CompRatio:
            case Field::LimitRatio: return t.lastDrcRatio;
            case Field::PeqGain: return t.lastPeqGain;
            case Field::PeqFreq: return t.lastPeqFreq;
            case Field::PeqQ: return t.lastPeqQ;
            case Field::Hpf: return t.lastHpfFreq;
            case Field::Lpf: return t.lastLpfFreq;
        }
        return 0;
    }

    // The other quantities of a record are handed in unchanged, at their last values.
    bool run(Field f, double v, bool pressed)
    {
        double d = v;
        float x = float(v);
        // Starting from the last values keeps the change of the other quantities at zero: with
        // last values -20 and 1, CompRatio 1.5 calls passDrc(-20, 1.5, true, pressed).
        float thr = t.lastDrcThreshold, ratio = t.lastDrcRatio;
        float freq = t.lastPeqFreq, gain = t.lastPeqGain, q = t.lastPeqQ;
        switch (f) {
            case Field::Db: return t.passDb(d, pressed);
            case Field::Delay: return t.passDelay(d, pressed);
            case Field::CompThreshold: thr = x; return t.passDrc(thr, ratio, true, pressed);
            case Field::CompRatio: ratio = x; return t.passDrc(thr, ratio, true, pressed);
            // With false as the third argument a ratio change alone is held while pressed; with
            // true it can pass.
            case Field::LimitRatio: ratio = x; return t.passDrc(thr, ratio, false, pressed);
            case Field::PeqGain: gain = x; return t.passPeq(freq, gain, q, pressed);
            case Field::PeqFreq: freq = x; return t.passPeq(freq, gain, q, pressed);
            case Field::PeqQ: q = x; return t.passPeq(freq, gain, q, pressed);
            case Field::Hpf: return t.passHpf(x, pressed);
            case Field::Lpf: return t.passLpf(x, pressed);
        }
        return false;
    }
};

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

TEST(valueThrottle, StartsWithTheDocumentedValues)
{
    valueThrottle t;
    // A stale value, so that the 0 expected below has to come from init().
    t.lastDb = 5;
    t.init();
    EXPECT_EQ(t.timer, nullptr);
    EXPECT_EQ(t.lastDb, 0.0);
    EXPECT_EQ(t.lastDelayMs, 0.0);
    EXPECT_EQ(t.lastPeqFreq, 0.0f);
    EXPECT_EQ(t.lastPeqGain, 0.0f);
    EXPECT_EQ(t.lastPeqQ, 0.0f);
    // The cutoffs start at 20 and 20000 Hz, so a first drag is measured from there and not from 0.
    EXPECT_EQ(t.lastHpfFreq, 20.0f);
    EXPECT_EQ(t.lastLpfFreq, 20000.0f);
    EXPECT_EQ(t.lastDrcRatio, 1.0f);
    EXPECT_EQ(t.lastDrcThreshold, 0.0f);

    guiTestApp();
    QTimer timer;
    // A new QTimer repeats and has interval 0, so both settings must come from bindTimer(). It
    // must stay idle here, as a running timer would drop the first pressed edit.
    t.bindTimer(&timer, 200);
    EXPECT_EQ(t.timer, &timer);
    EXPECT_EQ(timer.interval(), 200);
    EXPECT_TRUE(timer.isSingleShot());
    EXPECT_FALSE(timer.isActive());
}

TEST(valueThrottle, TableOfEdits)
{
    guiTestApp();
    QStringList logs;
    // The sink writes to the local list by reference, so the previous sink has to be back before
    // logs is destroyed. The checks in the loop are EXPECT, which lets a failing row still reach
    // that step.
    const GuiLog::Sink previous = GuiLog::setSink([&](int, const QString& text) { logs.append(text); });

    // last is seeded before the call. lastAfter equals value where the edit passes and last where
    // it is dropped.
    struct Case {
        const char* why;
        bool active;
        bool pressed;
        Field field;
        double value;
        double last;
        bool result;
        double lastAfter;
        bool activeAfter;
    };
    // Neighbouring rows straddle a limit: a delay of 19.99 against 10 differs by 9.99 and is
    // dropped, 20 differs by 10 and passes. The high-pass step from 20 down to 10 shows that the
    // size of the change counts, not its sign. A finite edit leaves the timer running even when
    // dropped; the three non-finite rows must leave it idle.
    const Case cases[] = {
        {"release of an unchanged value still sends and restarts", false, false, Field::Db, -10, -10, true, -10, true},
        {"release sends while the timer runs", true, false, Field::Delay, 3, 3, true, 3, true},
        {"first pressed edit with an idle timer and a big change", false, true, Field::Db, -5, 0, true, -5, true},
        {"second pressed edit within the period: dropped untested", true, true, Field::Db, -20, -5, false, -5, true},
        {"pressed edit after expiry, below 1 dB: dropped, timer restarted", false, true, Field::Db, -10.5, -10, false,
         -10, true},
        {"exactly the threshold passes", false, true, Field::Db, -11, -10, true, -11, true},
        {"delay below 10 ms", false, true, Field::Delay, 19.99, 10, false, 10, true},
        {"delay at 10 ms", false, true, Field::Delay, 20, 10, true, 20, true},
        {"high-pass drag from 20 Hz to 29.9", false, true, Field::Hpf, 29.9, 20, false, 20, true},
        {"high-pass drag from 20 Hz to 30", false, true, Field::Hpf, 30, 20, true, 30, true},
        {"high-pass drag from 20 Hz down to 10", false, true, Field::Hpf, 10, 20, true, 10, true},
        {"low-pass drag from 20000 Hz to 19991", false, true, Field::Lpf, 19991, 20000, false, 20000, true},
        {"low-pass drag from 20000 Hz to 19990", false, true, Field::Lpf, 19990, 20000, true, 19990, true},
        {"Q alone never passes while pressed", false, true, Field::PeqQ, 4.0, 0.7, false, 0.7, true},
        {"Q alone passes on release", false, false, Field::PeqQ, 4.0, 0.7, true, 4.0, true},
        {"PEQ gain by 1 dB", false, true, Field::PeqGain, 2, 1, true, 2, true},
        {"PEQ frequency by 0.5 Hz", false, true, Field::PeqFreq, 1000.5, 1000, false, 1000, true},
        {"PEQ frequency by 1 Hz", false, true, Field::PeqFreq, 1001, 1000, true, 1001, true},
        {"compressor threshold -20 to -20.5 held", false, true, Field::CompThreshold, -20.5, -20, false, -20, true},
        {"compressor threshold -20.5 on release", true, false, Field::CompThreshold, -20.5, -20, true, -20.5, true},
        {"compressor ratio alone by 0.5", false, true, Field::CompRatio, 1.5, 1, true, 1.5, true},
        {"limiter ratio alone never while pressed", false, true, Field::LimitRatio, 4, 1, false, 1, true},
        {"NaN never passes, not even released", false, false, Field::Db, kNaN, -10, false, -10, false},
        {"NaN threshold while pressed", false, true, Field::CompThreshold, kNaN, -20, false, -20, false},
        {"infinite cutoff released", false, false, Field::Hpf, kInf, 20, false, 20, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Declared before the throttle, so the timer outlives the object that holds its address.
        QTimer timer;
        valueThrottle t;
        t.init();
        t.bindTimer(&timer, 200);
        Probe p{t};
        // Seeding follows init(), which would overwrite it with the start values.
        p.setLast(c.field, c.last);
        if (c.active)
            timer.start();
        EXPECT_EQ(p.run(c.field, c.value, c.pressed), c.result);
        // Several quantities are stored as float, where 0.7 reads back as about 0.69999999, so
        // both sides are compared in float precision.
        EXPECT_FLOAT_EQ(float(p.last(c.field)), float(c.lastAfter));
        EXPECT_EQ(timer.isActive(), c.activeAfter);
        timer.stop();
    }
    GuiLog::setSink(previous);
    // One note for each of the three non-finite rows and none for ordinary drops. value(0) gives
    // an empty string on an empty list, so the next check then fails without a crash.
    EXPECT_EQ(logs.size(), 3) << logs.join('\n').toStdString();
    EXPECT_TRUE(logs.value(0).contains("not finite"));
}

// Sequences where the gate's state carries from one edit to the next, the timer driven by hand.
TEST(valueThrottle, DropAfterExpiryHoldsTheNextPressedEdit)
{
    guiTestApp();
    QTimer timer;
    valueThrottle t;
    t.init();
    t.bindTimer(&timer, 200);

    double a = -10.0;
    EXPECT_TRUE(t.passDb(a, false)); // input fader released at -10 dB
    timer.stop();                    // period over
    double b = -10.5;                // another channel's fader: the last level is shared
    // The change is 0.5 dB against -10, below the 1 dB limit.
    EXPECT_FALSE(t.passDb(b, true));
    EXPECT_TRUE(timer.isActive()); // restarted by the drop
    double c = -30.0;
    // A change of 20 dB would be enough, but the running timer drops it. The last level stays -10
    // and remains the base for the next edit.
    EXPECT_FALSE(t.passDb(c, true)); // within the new period
    EXPECT_EQ(t.lastDb, -10.0);

    float thr = -30.0f, ratio = 1.0f; // the dynamics values are shared by the blocks as well
    timer.stop();
    // The threshold moves from its start value 0 to -30, which is enough without a ratio change.
    EXPECT_TRUE(t.passDrc(thr, ratio, false, true));
    float thr2 = -30.5f, ratio2 = 8.0f;
    timer.stop();
    // The threshold moves by 0.5, and the limiter's ratio going from 1 to 8 does not count while
    // pressed, so the edit is held.
    EXPECT_FALSE(t.passDrc(thr2, ratio2, false, true));
    // The drop restarted the timer, yet a release passes and stores both values.
    EXPECT_TRUE(t.passDrc(thr2, ratio2, false, false));
    EXPECT_EQ(t.lastDrcRatio, 8.0f);
}

} // namespace
