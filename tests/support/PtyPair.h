// Two linked pseudo-terminals made by socat: what one side writes, the other reads, like a null-modem cable.
#pragma once

#include <sys/types.h>

#include <string>

namespace fakes {

// socat runs for as long as the pair lives and is ended by its pid; ending it early (hangUp)
// is a cable pulled out: both sides see a hang-up.
class PtyPair
{
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    // True once both links exist.
    bool ready() const { return m_ready; }
    const std::string& a() const { return m_a; }
    const std::string& b() const { return m_b; }
    void hangUp();
    // The cable plugged in again: a new pair at the same two paths (after a hang-up, or at once).
    bool reopen();

private:
    bool spawn();

    pid_t m_pid = -1;
    bool m_ready = false;
    std::string m_folder;
    std::string m_a;
    std::string m_b;
};

} // namespace fakes
