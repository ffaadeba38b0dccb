// What a helper process run by run_limited does with its standard streams: it reads its whole
// input, then writes its whole answer. Start with read_standard_input.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lanyou::platform {

// Appends everything on standard input to `input`. False when reading fails or the input would
// pass `cap` bytes.
bool read_standard_input(std::string& input, std::size_t cap);

// Writes all of `bytes` to standard output. False when it cannot.
bool write_standard_output(std::string_view bytes);

}  // namespace lanyou::platform
