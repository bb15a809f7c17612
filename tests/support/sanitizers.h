// Whether this build runs under AddressSanitizer or ThreadSanitizer, whose shadow memory and
// runtime do not live within the resource limits some tests set (address space, descriptors).
#ifndef TESTS_SUPPORT_SANITIZERS_H
#define TESTS_SUPPORT_SANITIZERS_H

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define RBHOST_TESTS_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define RBHOST_TESTS_UNDER_SANITIZER 1
#endif
#endif

namespace sanitizers {
#ifdef RBHOST_TESTS_UNDER_SANITIZER
inline constexpr bool kOn = true;
#else
inline constexpr bool kOn = false;
#endif
// Instrumented builds run several times slower, and slower again on a machine busy with the
// rest of the suite; a wall-time bound meant to catch work that grows out of step with its
// input (a hundredfold, not a few times) is scaled by this.
inline constexpr int kTimeScale = kOn ? 4 : 1;
}  // namespace sanitizers

#endif
