// Forced inlining for the short paths, in optimised builds only: in Debug and sanitizer builds
// the compiler decides, so that a debugger steps through each function and a sanitizer's
// report names it.
#ifndef HOST_DETAIL_FAST_INLINE_H
#define HOST_DETAIL_FAST_INLINE_H

#if defined(__SANITIZE_ADDRESS__)
#define HOST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
#define HOST_SANITIZED 1
#endif
#endif

#if defined(NDEBUG) && !defined(HOST_SANITIZED)
#define HOST_FAST_INLINE [[gnu::always_inline]] inline
#else
#define HOST_FAST_INLINE inline
#endif

#endif
