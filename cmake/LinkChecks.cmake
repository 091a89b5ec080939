# Fails the configuration when one of the target's link lists (LINK_LIBRARIES,
# or INTERFACE_LINK_LIBRARIES: what its users are handed) names anything the
# pattern does not match in whole. Called from deferred checks, once the whole
# project is read, so that a link added in any folder is seen.
function(zepa_allow_links target property pattern message)
  get_target_property(links ${target} ${property})
  foreach(link IN LISTS links)
    if(link AND NOT link MATCHES "^(${pattern})$")
      message(FATAL_ERROR "${message}, not ${link}")
    endif()
  endforeach()
endfunction()
