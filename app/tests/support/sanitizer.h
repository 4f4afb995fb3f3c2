// KV_UNDER_ASAN is defined in a build with AddressSanitizer, whose shadow
// memory and quarantine make resident-memory figures meaningless.
#pragma once

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KV_UNDER_ASAN 1
#endif
#endif
