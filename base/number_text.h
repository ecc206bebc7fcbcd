// Numbers as texts and back, as the host shows them. Code inside the library
// uses these; the dl_ exports of vorlan/base_exports.h wrap them for the host.
#pragma once
#include <string>

// "," inserted before every group of three digits counted from the right.
std::string Int2Str(int value);
std::string Double2Str(double value);
int Str2Int(const char* text);
double Str2Double(const char* text);
