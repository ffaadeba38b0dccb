# Joins the engine's JavaScript files, in the order given, into one script, and refuses any file
# that is not pure ASCII (text the page needs beyond ASCII is written as \u escapes).
# Called as: cmake "-DINPUTS=a.js,b.js" -DOUTPUT=... -P join_script.cmake
string(REPLACE "," ";" INPUTS "${INPUTS}")
set(joined "")
foreach(input ${INPUTS})
  file(READ "${input}" text HEX)
  # In the hexadecimal text every byte is two digits; a high first digit at an even offset is a
  # byte beyond ASCII.
  if(text MATCHES "^(..)*[89a-f]")
    message(FATAL_ERROR "${input} holds a byte beyond ASCII; write it as a \\u escape")
  endif()
  file(READ "${input}" text)
  string(APPEND joined "${text}")
endforeach()
file(WRITE "${OUTPUT}.tmp" "${joined}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
