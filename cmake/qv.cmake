# Build rules shared by the project and the fuzz build: where the sources are, the Windows
# version resource, and the one rule for units holding Japanese literals.

get_filename_component(QV_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)

# The fuzz targets, each with the library it links: built with libFuzzer in fuzz/, and their
# committed corpora replayed by the tests.
set(QV_FUZZ_TARGETS
    fuzz_parse:qv_regexp fuzz_preprocess:qv_regexp fuzz_match:qv_regexp fuzz_match_ref:qv_regexp
    fuzz_synonym:qv_regexp fuzz_ini:qv_ui fuzz_awkstr:qv_regexp fuzz_grep:qv_linesearch
    fuzz_mailstore:qv_mailstore)

# qv_version_resource(<target> <DLL|APP> <description>): version information for a Windows file,
# its Japanese description written in UTF-8 here and converted to CP932 for the resource compiler.
function(qv_version_resource target kind description)
  if(NOT WIN32)
    return()
  endif()
  set(QV_RC_FILETYPE VFT_${kind})
  set(QV_RC_DESCRIPTION ${description})
  set(QV_RC_NAME ${target})
  if(kind STREQUAL "DLL")
    set(QV_RC_FILENAME ${target}.dll)
  else()
    set(QV_RC_FILENAME ${target}.exe)
  endif()
  set(utf8 ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.utf8.rc)
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${QV_ROOT}/cmake/version.rc.in ${utf8} @ONLY)
  execute_process(COMMAND iconv -f UTF-8 -t CP932 ${utf8} OUTPUT_FILE ${rc} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "iconv could not convert ${utf8} to CP932")
  endif()
  target_sources(${target} PRIVATE ${rc})
  set_source_files_properties(${rc} PROPERTIES COMPILE_OPTIONS "-c;932")
endfunction()

# Every translation unit named *_cp932.cpp holds Japanese literals that must be CP932 at run
# time. qv_apply_cp932_rule(), called once after all targets are defined, applies that to the
# sources of every target: GCC compiles them with the CP932 execution character set; clang,
# which has none, compiles a copy whose non-ASCII characters are CP932 octal escapes.
function(qv_apply_cp932_rule)
  qv_targets_below(${CMAKE_CURRENT_SOURCE_DIR} targets)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    get_target_property(dir ${target} SOURCE_DIR)
    set(rewritten)
    foreach(source ${sources})
      if(source MATCHES "_cp932\\.cpp$")
        get_filename_component(path ${source} ABSOLUTE BASE_DIR ${dir})
        if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
          set_source_files_properties(${path} TARGET_DIRECTORY ${target}
                                      PROPERTIES COMPILE_OPTIONS "-finput-charset=UTF-8;-fexec-charset=CP932")
        else()
          find_package(Python3 REQUIRED COMPONENTS Interpreter)
          file(RELATIVE_PATH rel ${QV_ROOT} ${path})
          set(path ${CMAKE_BINARY_DIR}/cp932/${rel})
          get_filename_component(parent ${path} DIRECTORY)
          file(MAKE_DIRECTORY ${parent})
          execute_process(COMMAND ${Python3_EXECUTABLE} ${QV_ROOT}/cmake/cp932_escape.py ${QV_ROOT}/${rel} ${path}
                          RESULT_VARIABLE failed)
          if(failed)
            message(FATAL_ERROR "could not write the CP932 copy of ${rel}")
          endif()
          set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QV_ROOT}/${rel})
        endif()
        list(APPEND rewritten ${path})
      else()
        list(APPEND rewritten ${source})
      endif()
    endforeach()
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      set_target_properties(${target} PROPERTIES SOURCES "${rewritten}")
    endif()
  endforeach()
endfunction()

# The targets defined in `dir` and every directory below it.
function(qv_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir ${subdirs})
    qv_targets_below(${subdir} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()
