# Joins script files into one, in the order given, and refuses any file that is not pure ASCII:
# converted pages may be served in GBK, so text beyond ASCII is written as \u escapes.
# Called as: cmake "-DINPUTS=a.js,b.js" -DOUTPUT=... -P join_text.cmake
string(REPLACE "," ";" inputs "${INPUTS}")
set(joined "")
foreach(input IN LISTS inputs)
  file(READ "${input}" hex HEX)
  # In the hexadecimal text every byte is two digits; a high first digit at an even offset is a
  # byte beyond ASCII.
  if(hex MATCHES "^(..)*[89a-f]")
    message(FATAL_ERROR "${input} holds a byte beyond ASCII; write it as a \\u escape")
  endif()
  file(READ "${input}" text)
  string(APPEND joined "${text}\n")
endforeach()
file(WRITE "${OUTPUT}.tmp" "${joined}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
