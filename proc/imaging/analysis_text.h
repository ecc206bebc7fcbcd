// The texts of the profile and particle records, formatted in full into a
// string (never cut to a buffer).
#pragma once
#include <string>

std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
