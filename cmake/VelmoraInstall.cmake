# cmake --install PREFIX: the program folder (the program, the command
# line, the shared libraries, the readers, the saver and the add-ons, which
# find each other by $ORIGIN) goes to PREFIX/lib/velmora; launchers on PATH
# link to it, and a desktop entry names the program.
include(GNUInstallDirs)
set(VELMORA_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/velmora)

set(velmora_installed)
foreach(target velmora velmora-cli qelcore qel plotaux rdabf rdnative pulse rdscreen rdtida saver nwb framer fitter events averager)
  if(TARGET ${target})
    list(APPEND velmora_installed ${target})
  endif()
endforeach()
install(TARGETS ${velmora_installed}
  RUNTIME DESTINATION ${VELMORA_INSTALL_DIR}
  LIBRARY DESTINATION ${VELMORA_INSTALL_DIR})

foreach(program velmora velmora-cli)
  if(TARGET ${program})
    install(CODE "
      set(bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
      file(MAKE_DIRECTORY \"\${bin}\")
      file(CREATE_LINK \"../${VELMORA_INSTALL_DIR}/${program}\" \"\${bin}/${program}\" SYMBOLIC)
      message(STATUS \"Installing: \${bin}/${program}\")")
  endif()
endforeach()

if(TARGET velmora)
  install(FILES ${CMAKE_SOURCE_DIR}/host/velmora.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
endif()
