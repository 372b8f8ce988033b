// Send throttle of a first-line device page.
#include "orvikview/pages/valueThrottle.h"

#include "orvikview/app/kit/GuiLog.h"

#include <QTimer>

#include <cmath>
#include <initializer_list>

namespace {

// A stored NaN or infinity would block every later pressed edit and reach the unit as text.
bool finiteOrLogged(const char* what, std::initializer_list<double> values)
{
    for (double v : values) {
        if (!std::isfinite(v)) {
            GuiLog::warn(
                QStringLiteral("page throttle: %1 value %2 is not finite; not sent").arg(QLatin1String(what)).arg(v));
            return false;
        }
    }
    return true;
}

} // namespace

void valueThrottle::init()
{
    // The whole record is overwritten with its defaults, which would also null the timer, so the
    // pointer is carried across. A timer that is running keeps running.
    QTimer* keep = timer;
    *this = valueThrottle{};
    timer = keep;
}

void valueThrottle::bindTimer(QTimer* t, int ms)
{
    timer = t;
    if (timer != nullptr) {
        timer->setInterval(ms);
        timer->setSingleShot(true);
    }
}

// With no timer bound nothing counts as active, so a pressed edit goes straight to the change
// test.
int valueThrottle::gate(bool pressed)
{
    const bool active = timer != nullptr && timer->isActive();
    if (active && pressed)
        return 0;
    // The restart comes before the caller's change test, so a pressed edit that then turns out too
    // small still uses up the period. A release restarts a running timer too.
    if (timer != nullptr)
        timer->start();
    return pressed ? -1 : 1;
}

bool valueThrottle::passDb(double& db, bool pressed)
{
    // This must come before gate(), so that a rejected value neither restarts the timer nor
    // becomes the value later edits are compared with.
    if (!finiteOrLogged("level", {db}))
        return false;
    const int g = gate(pressed);
    // The stored level moves only on a pass, so slow drags add up: after -10.0 was sent, -10.5 is
    // held back and -11.0 passes.
    if (g == 0 || (g < 0 && !(std::abs(db - lastDb) >= 1.0)))
        return false;
    lastDb = db;
    return true;
}

bool valueThrottle::passDelay(double& ms, bool pressed)
{
    if (!finiteOrLogged("delay", {ms}))
        return false;
    const int g = gate(pressed);
    if (g == 0 || (g < 0 && !(std::abs(ms - lastDelayMs) >= 10.0)))
        return false;
    lastDelayMs = ms;
    return true;
}

bool valueThrottle::passDrc(float& threshold, float& ratio, bool testRatio, bool pressed)
{
    if (!finiteOrLogged("dynamics", {threshold, ratio}))
        return false;
    const int g = gate(pressed);
    if (g == 0)
        return false;
    if (g < 0) {
        // A ratio change counts only with testRatio set, yet both values are stored on a pass.
        const bool moved =
            std::abs(threshold - lastDrcThreshold) >= 1.0f || (testRatio && std::abs(ratio - lastDrcRatio) >= 0.5f);
        if (!moved)
            return false;
    }
    lastDrcThreshold = threshold;
    lastDrcRatio = ratio;
    return true;
}

bool valueThrottle::passPeq(float& freq, float& gain, float& q, bool pressed)
{
    if (!finiteOrLogged("equaliser", {freq, gain, q}))
        return false;
    const int g = gate(pressed);
    if (g == 0)
        return false;
    // A change of q alone is held back while pressed and goes out on release.
    if (g < 0 && !(std::abs(gain - lastPeqGain) >= 1.0f || std::abs(freq - lastPeqFreq) >= 1.0f))
        return false;
    lastPeqQ = q;
    lastPeqFreq = freq;
    lastPeqGain = gain;
    return true;
}

bool valueThrottle::passHpf(float& cutoff, bool pressed)
{
    if (!finiteOrLogged("high-pass", {cutoff}))
        return false;
    const int g = gate(pressed);
    if (g == 0 || (g < 0 && !(std::abs(cutoff - lastHpfFreq) >= 10.0f)))
        return false;
    lastHpfFreq = cutoff;
    return true;
}

bool valueThrottle::passLpf(float& cutoff, bool pressed)
{
    if (!finiteOrLogged("low-pass", {cutoff}))
        return false;
    const int g = gate(pressed);
    // From the initial 20000, a pressed 19995 is held back and 19990 passes.
    if (g == 0 || (g < 0 && !(std::abs(cutoff - lastLpfFreq) >= 10.0f)))
        return false;
    lastLpfFreq = cutoff;
    return true;
}
