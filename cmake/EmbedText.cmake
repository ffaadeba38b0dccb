# lanyou_embed_text(<header> <name> <files>...): joins the text files in order (each pure ASCII)
# and embeds the result in the generated header <header> as the string constant <name>. The page
# script, the WML runtime, the WMLScript engine and the style sheet that wml2html serves are all
# carried this way.
function(lanyou_embed_text header name)
  set(joined ${header}.js)
  string(JOIN "," inputs ${ARGN})
  add_custom_command(
    OUTPUT ${header}
    COMMAND ${CMAKE_COMMAND} "-DINPUTS=${inputs}" -DOUTPUT=${joined} -P ${PROJECT_SOURCE_DIR}/cmake/join_text.cmake
    COMMAND ${CMAKE_COMMAND} -DINPUT=${joined} -DOUTPUT=${header} -DNAME=${name}
            -P ${PROJECT_SOURCE_DIR}/cmake/embed_text.cmake
    DEPENDS ${ARGN} ${PROJECT_SOURCE_DIR}/cmake/join_text.cmake ${PROJECT_SOURCE_DIR}/cmake/embed_text.cmake
    COMMENT "Embedding ${name}"
    VERBATIM)
endfunction()
