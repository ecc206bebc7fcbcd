// Export macro for the C ABI of scanlib and proclib.
#pragma once

#if defined(VORLAN_BUILDING_LIBRARY)
#define VORLAN_EXPORT extern "C" __attribute__((visibility("default")))
#else
#define VORLAN_EXPORT extern "C"
#endif

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "stored records and files are little-endian");
