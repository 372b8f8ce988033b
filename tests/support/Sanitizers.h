// Whether the test program runs under a sanitizer of any kind (address, thread, memory,
// undefined behaviour, leaks), for the few tests that need what a sanitizer takes over.
#pragma once

// Every sanitizer runtime defines it; a plain build has none, so the weak reference stays null.
extern "C" void __sanitizer_set_death_callback(void (*callback)(void)) __attribute__((weak));

namespace fakes {

inline bool underSanitizer()
{
#if defined(VELMORA_SANITIZED) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    constexpr bool marked = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer) ||        \
    __has_feature(hwaddress_sanitizer)
    constexpr bool marked = true;
#else
    constexpr bool marked = false;
#endif
#else
    constexpr bool marked = false;
#endif
    // The runtime check also catches a sanitizer with no compile-time mark (UBSan under GCC).
    return marked || __sanitizer_set_death_callback != nullptr;
}

} // namespace fakes
