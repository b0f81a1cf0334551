# Helpers for the libraries loaded at run time.

# A reader plug-in: a MODULE named NAME.dlr without the lib prefix, placed in
# the program folder (or in OUTPUT_DIR, for the test plug-ins).
function(velmora_add_reader name)
  cmake_parse_arguments(ARG "" "OUTPUT_DIR" "SOURCES;LIBRARIES" ${ARGN})
  add_library(${name} MODULE ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE qelcore ${ARG_LIBRARIES})
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".dlr")
  if(ARG_OUTPUT_DIR)
    set_target_properties(${name} PROPERTIES
      LIBRARY_OUTPUT_DIRECTORY ${ARG_OUTPUT_DIR}
      BUILD_RPATH "$ORIGIN;${VELMORA_BIN_DIR}")
  endif()
endfunction()

# Under the sanitizers, programs that load plug-ins keep Qt loaded from the
# start: Qt makes one small allocation when it is loaded that it never frees,
# and once the last plug-in unloads Qt the leak checker reports it against an
# unknown module.
function(velmora_keep_qt_loaded target)
  if(VELMORA_SANITIZE AND VELMORA_WITH_GUI)
    target_link_libraries(${target} PRIVATE -Wl,--no-as-needed Qt6::Core -Wl,--as-needed)
  endif()
endfunction()
