/*
 * Cuts a fuzzer's input into views of its records, builds such inputs for the seeds, and reads
 * numbers off the front of a record. The views point into the input, which must outlive them.
 */
#include "tests/fuzz/entry_point.h"

namespace zmx::test::fuzz {
namespace {

constexpr std::string_view RECORD_MARK = "<\xA5>";

}  // namespace

std::vector<Input> records_of(Input input, size_t most) {
  std::vector<Input> records;
  while (!input.empty() && records.size() < most) {
    const Input record = input.substr(0, input.find(RECORD_MARK));
    if (!record.empty()) records.push_back(record);
    // The last record may lack a mark, and then less is left than this sum.
    input.remove_prefix(std::min(input.size(), record.size() + RECORD_MARK.size()));
  }
  return records;
}

std::string joined(const std::vector<std::string>& records) {
  std::string input;
  for (const std::string& record : records) input.append(record).append(RECORD_MARK);
  return input;
}

unsigned take_number(Input& input, size_t bytes) {
  unsigned number = 0;
  for (size_t i = 0; i < bytes; ++i)
    number = number << 8 | (i < input.size() ? static_cast<unsigned char>(input[i]) : 0);
  input.remove_prefix(std::min(bytes, input.size()));
  return number;
}

}  // namespace zmx::test::fuzz
