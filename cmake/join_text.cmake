# Joins script files into one, in the order given, and refuses any file that is not pure ASCII:
# converted pages may be served in GBK, so text beyond ASCII is written as \u escapes.
# Called as: cmake "-DINPUTS=a.js,b.js" -DOUTPUT=... [-DMODULES=ON] -P join_text.cmake
#
# With MODULES, the inputs are the ES modules of one program, its entry last: the page carries
# them as one classic script, so their import statements are dropped, the export keyword is
# taken off their declarations, and the joined text is wrapped in one strict function scope.
# Each module may import only from the others given (all of them declare distinct names); an
# import or export of any other form is refused rather than guessed at.
cmake_policy(SET CMP0057 NEW)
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
  if(MODULES)
    get_filename_component(folder "${input}" DIRECTORY)
    set(import_form "\n[ \t]*import[ \t\r\n]*{[^}]*}[ \t\r\n]*from[ \t\r\n]*'[^']*'")
    string(REGEX MATCHALL "${import_form}" imports "\n${text}")
    foreach(statement IN LISTS imports)
      string(REGEX REPLACE ".*'([^']*)'$" "\\1" source "${statement}")
      get_filename_component(source "${source}" ABSOLUTE BASE_DIR "${folder}")
      if(NOT source IN_LIST inputs)
        message(FATAL_ERROR "${input} imports ${source}, which is not among the files of its script")
      endif()
    endforeach()
    string(REGEX REPLACE "${import_form}[ \t]*;" "\n" text "\n${text}")
    string(REGEX REPLACE "\n([ \t]*)export[ \t]+(var|let|const|function|class)([ \t])" "\n\\1\\2\\3" text "${text}")
    # Joined, the modules are one scope: a name that two of them declare at their top (the
    # declarations that start a line) would silently become one variable.
    string(REGEX MATCHALL "\n(var|let|const|function|class)[ \t]+[A-Za-z_][A-Za-z0-9_]*" declarations "${text}")
    foreach(declaration IN LISTS declarations)
      string(REGEX REPLACE ".*[ \t]" "" declared "${declaration}")
      if(DEFINED "owner_${declared}" AND NOT owner_${declared} STREQUAL input)
        message(FATAL_ERROR "${declared} is declared by both ${owner_${declared}} and ${input}, which are joined into one script")
      endif()
      set("owner_${declared}" "${input}")
    endforeach()
    if(text MATCHES "\n[ \t]*(import|export)[ \t\r\n{*]")
      message(FATAL_ERROR "${input}: ${CMAKE_MATCH_1} of a form the join does not take; use import {...} from './x.js' and export before a declaration")
    endif()
  endif()
  string(APPEND joined "${text}\n")
endforeach()
if(MODULES)
  set(joined "(function () {\n'use strict';\n${joined}})();\n")
endif()
file(WRITE "${OUTPUT}.tmp" "${joined}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
