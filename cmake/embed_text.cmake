# Turns a text file into a C++ header holding it as one string constant, at build time.
# Called as: cmake -DINPUT=... -DOUTPUT=... -DNAME=... -P embed_text.cmake
file(READ "${INPUT}" text)
string(TOLOWER "${text}" lowered)
string(FIND "${lowered}" "</script" closing)
if(NOT closing EQUAL -1)
  message(FATAL_ERROR "${INPUT} must not contain a closing script tag: the page would end the script there")
endif()
string(FIND "${text}" ")lanyou_text\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} contains the raw-string delimiter )lanyou_text\"")
endif()
# Pages carry the script, not its commentary: whole-line comments and indentation are left out.
string(REGEX REPLACE "\n[ \t]*//[^\n]*" "" text "\n${text}")
string(REGEX REPLACE "\n[ \t]+" "\n" text "${text}")
string(REGEX REPLACE "^\n+" "" text "${text}")
file(WRITE "${OUTPUT}.tmp"
  "// Generated from ${INPUT} at build time; edit that file instead.\n"
  "#pragma once\n#include <string_view>\n"
  "inline constexpr std::string_view ${NAME} = R\"lanyou_text(${text})lanyou_text\";\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
