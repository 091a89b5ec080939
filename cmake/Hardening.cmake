# Hardening of optimised builds, as Debian builds its packages: position
# independent executables, a read-only relocation table bound at start,
# checked string and memory functions, and stack protection. Debug builds
# and sanitized ones are left as they are: fortification needs optimisation,
# and AddressSanitizer makes those checks itself.
option(ZEPA_HARDENING "Harden optimised builds (PIE, relro, now, fortify, stack protector)" ON)

if(ZEPA_HARDENING AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang" AND NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize")
  include(CheckPIESupported)
  check_pie_supported()
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)

  set(optimised "$<CONFIG:Release,RelWithDebInfo,MinSizeRel>")
  add_compile_options(
    "$<${optimised}:-U_FORTIFY_SOURCE>"
    "$<${optimised}:-D_FORTIFY_SOURCE=2>"
    "$<${optimised}:-fstack-protector-strong>")
  add_link_options(
    "$<${optimised}:LINKER:-z,relro>"
    "$<${optimised}:LINKER:-z,now>")
endif()
