// Send throttle of a first-line device page: during a drag at most one value per timer period
// leaves the page, and only when it moved far enough from the last value sent; a release always
// sends. One record per page, shared by every channel, side and block of that page.
#pragma once

class QTimer;

struct valueThrottle {
    QTimer* timer = nullptr; // the page's single-shot timer, not owned
    double lastDb = 0.0;
    double lastDelayMs = 0.0;
    float lastPeqFreq = 0.0f;
    float lastPeqGain = 0.0f;
    float lastPeqQ = 0.0f; // stored on a pass, never compared
    float lastHpfFreq = 20.0f;
    float lastLpfFreq = 20000.0f;
    float lastDrcRatio = 1.0f;
    float lastDrcThreshold = 0.0f;

    void init();
    // Keeps the timer and makes it single-shot with that interval.
    void bindTimer(QTimer* t, int ms);

    // True: the page emits this edit now. A value that is not finite never passes.
    bool passDb(double& db, bool pressed);
    bool passDelay(double& ms, bool pressed);
    bool passDrc(float& threshold, float& ratio, bool testRatio, bool pressed);
    bool passPeq(float& freq, float& gain, float& q, bool pressed);
    bool passHpf(float& cutoff, bool pressed);
    bool passLpf(float& cutoff, bool pressed);

private:
    // Steps shared by every test: the timer gate, the restart and the release rule. Returns
    // 1 pass, 0 drop, -1 "apply the change test".
    int gate(bool pressed);
};
