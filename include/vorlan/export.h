// Export markers for the C ABI of scanlib and proclib: VORLAN_EXPORT on a
// function or variable, VORLAN_CLASS_EXPORT on a class whose members the
// host calls. They stand only on declarations in include/vorlan/; the
// header's name says which library exports them (cmake/exports.cmake).
#pragma once

#if defined(VORLAN_BUILDING_LIBRARY)
#define VORLAN_EXPORT extern "C" __attribute__((visibility("default")))
#define VORLAN_CLASS_EXPORT __attribute__((visibility("default")))
#else
#define VORLAN_EXPORT extern "C"
#define VORLAN_CLASS_EXPORT
#endif

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "stored records and files are little-endian");
