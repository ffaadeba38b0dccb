# lanyou_embed_text(<header> <name> <files>...): joins the text files in order (each pure ASCII)
# and embeds the result in the generated header <header> as the string constant <name>. The
# style sheet that wml2html serves is carried this way.
# lanyou_embed_script(<header> <name> <modules>...): the same for a script written as ES
# modules, given in the order they run, the entry last: they are joined into one classic script
# (see join_text.cmake). The page script, the WML runtime and the WMLScript engine are carried
# this way.
function(lanyou_embed_text header name)
  _lanyou_embed(${header} ${name} OFF ${ARGN})
endfunction()

function(lanyou_embed_script header name)
  _lanyou_embed(${header} ${name} ON ${ARGN})
endfunction()

function(_lanyou_embed header name modules)
  set(joined ${header}.js)
  string(JOIN "," inputs ${ARGN})
  add_custom_command(
    OUTPUT ${header}
    COMMAND ${CMAKE_COMMAND} "-DINPUTS=${inputs}" -DOUTPUT=${joined} -DMODULES=${modules}
            -P ${PROJECT_SOURCE_DIR}/cmake/join_text.cmake
    COMMAND ${CMAKE_COMMAND} -DINPUT=${joined} -DOUTPUT=${header} -DNAME=${name}
            -P ${PROJECT_SOURCE_DIR}/cmake/embed_text.cmake
    DEPENDS ${ARGN} ${PROJECT_SOURCE_DIR}/cmake/join_text.cmake ${PROJECT_SOURCE_DIR}/cmake/embed_text.cmake
    COMMENT "Embedding ${name}"
    VERBATIM)
endfunction()
