// The parameter records a script may set: each names its library, the pair
// of exports that reads and sets it, and the fields a script may change with
// their places and widths in the record. A script reaches no other record.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/script_steps.h"

namespace vorlan::host {

enum class FieldKind { kI16, kU16, kI32, kU32, kF64, kText, kU8 };

struct RecordField {
  std::string_view name;
  std::size_t offset;
  FieldKind kind;
  std::size_t count;  // 1, the length of an array field, or a text's bytes
};

struct ParamRecord {
  std::string_view name;
  Flavour flavour;
  std::size_t size;
  std::vector<RecordField> fields;
  // Fill `bytes` (size bytes) from the library / hand them to it; false
  // with `why` set when an export is missing.
  bool (*get)(ScriptContext&, std::uint8_t* bytes, std::string& why);
  bool (*set)(ScriptContext&, std::uint8_t* bytes, std::string& why);
};

// One "Field=value" or "Field[index]=value" word, checked against its record.
struct FieldValue {
  const RecordField* field = nullptr;
  std::size_t index = 0;
  long long whole = 0;
  double number = 0;
  std::string text;  // kText: shorter than its field, never cut
};

const std::vector<ParamRecord>& ParamRecords();
const ParamRecord* FindParamRecord(Flavour flavour, std::string_view name);
bool ParseFieldValue(const ParamRecord& record, const std::string& word, FieldValue& value,
                     std::string& why);
// Writes the value into the record's bytes.
void StoreField(std::uint8_t* bytes, const FieldValue& value);

}  // namespace vorlan::host
