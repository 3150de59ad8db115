#pragma once

// Under the sanitizers every step runs several times slower: tests of how quickly something
// happens tell their figures there, and hold their bounds in the plain run only.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kTimeBoundsHold = false;
#else
inline constexpr bool kTimeBoundsHold = true;
#endif
