# Batches of eight sources compiled as one (a unity build): the heavy headers and their
# templates are compiled once a batch instead of once a file, about a third less time. A file
# that defines a macro or opens a namespace with `using` would reach into the files after it,
# and a name in an anonymous namespace must not repeat one of another file: such files compile
# alone. pursuit_unity(TARGET SOURCES...) sets it up for TARGET.
set(PURSUIT_UNITY_ALONE src/platform/render/font.cpp src/platform/ui/hooks.cpp)  # shared names

function(pursuit_unity target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  foreach(src ${ARGN})
    file(STRINGS ${src} reaching REGEX "^[ \t]*(#[ \t]*define|using namespace)")
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${src})
    if(reaching OR rel IN_LIST PURSUIT_UNITY_ALONE)
      set_source_files_properties(${src} TARGET_DIRECTORY ${target}
        PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()
