# One build identifier for every module of a build: the compiler, its version
# and a hash of the shared headers. A module whose identifier differs from the
# program's comes from another build and is never run (C++ objects cross the
# module boundary by pointer).
file(GLOB_RECURSE VELMORA_ABI_HEADERS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/shared/*.h)
list(SORT VELMORA_ABI_HEADERS)
set(_abi_text "${CMAKE_CXX_COMPILER_ID}-${CMAKE_CXX_COMPILER_VERSION}")
foreach(_h IN LISTS VELMORA_ABI_HEADERS)
  file(SHA256 ${_h} _hash)
  string(APPEND _abi_text ";${_hash}")
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${VELMORA_ABI_HEADERS})
string(SHA256 _abi_hash "${_abi_text}")
string(SUBSTRING ${_abi_hash} 0 16 _abi_hash)
set(VELMORA_ABI_ID "${CMAKE_CXX_COMPILER_ID}-${CMAKE_CXX_COMPILER_VERSION}-${_abi_hash}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/velmoraAbiId.h.in ${CMAKE_BINARY_DIR}/generated/velmoraAbiId.h @ONLY)
