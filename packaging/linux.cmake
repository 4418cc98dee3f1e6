# The Linux install and Debian package of the command-line tools: qvgrep, awkstr and qvexport
# in bin/, their man pages (compressed at build time) in share/man/man1/ and, in Japanese, in
# share/man/ja/man1/, the description of the
# expression language and the licence in share/doc/qvexport-tools/. Nothing else is installed
# (no libraries, tests or benchmarks). `cpack` in the release build folder makes
# package/qvexport-tools_<version>_<arch>.deb.
include(GNUInstallDirs)

set(QV_DEB_NAME qvexport-tools)
set(QV_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/${QV_DEB_NAME})

# gzip -n keeps the name and time out of the archive, so the package's bytes do not depend on
# when it was built. The Japanese pages (docs/man/ja) go to share/man/ja/man1, where
# `man -L ja` and a ja_* locale find them.
set(QV_MAN_PAGES)
set(QV_MAN_PAGES_JA)
foreach(tool qvgrep awkstr qvexport)
  foreach(lang en ja)
    if(lang STREQUAL en)
      set(page ${CMAKE_SOURCE_DIR}/docs/man/${tool}.1)
      set(dir ${CMAKE_CURRENT_BINARY_DIR}/man)
    else()
      set(page ${CMAKE_SOURCE_DIR}/docs/man/${lang}/${tool}.1)
      set(dir ${CMAKE_CURRENT_BINARY_DIR}/man/${lang})
    endif()
    set(packed ${dir}/${tool}.1.gz)
    add_custom_command(OUTPUT ${packed}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
      COMMAND sh -c "gzip -9n -c '${page}' > '${packed}'"
      DEPENDS ${page}
      VERBATIM)
    if(lang STREQUAL en)
      list(APPEND QV_MAN_PAGES ${packed})
    else()
      list(APPEND QV_MAN_PAGES_JA ${packed})
    endif()
  endforeach()
endforeach()
add_custom_target(qv_man_pages ALL DEPENDS ${QV_MAN_PAGES} ${QV_MAN_PAGES_JA})

install(TARGETS qvgrep awkstr qvexport RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${QV_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${QV_MAN_PAGES_JA} DESTINATION ${CMAKE_INSTALL_MANDIR}/ja/man1)
install(FILES ${CMAKE_SOURCE_DIR}/docs/regexp.md DESTINATION ${QV_DOC_DIR})
install(FILES ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION ${QV_DOC_DIR} RENAME copyright)

set(QV_DEB_MAINTAINER "The Quarvel export plug-in authors <qvexport-tools@example.org>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${QV_DEB_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "grep, sed-style matching and mail export for CP932 (Shift_JIS) text")
set(CPACK_PACKAGE_DESCRIPTION
"Command-line tools built on a regular-expression engine for code page 932
(Shift_JIS) text that reads double-byte characters whole, so that a trail
byte is never taken for an ASCII character:
 - qvgrep searches CP932 text files for the lines that match an expression,
   with grep's conventions;
 - awkstr matches, substitutes and splits CP932 text as AWK's match, sub,
   gsub and split do;
 - qvexport exports the mails of a Maildir, an mbox or a mail folder that
   pass a text or expression condition to numbered .eml files.
Japanese equivalent characters (kana forms, full-width and half-width
letters) and synonym dictionaries can widen a search. The tools speak
UTF-8, or CP932 with --raw.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QV_DEB_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps (dpkg-dev) fills Depends: from the libraries the programs link (GMime, libc, ...).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  # The 32-bit build (g++ -m32) on a 64-bit system: dpkg would name the system's architecture.
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE i386)
endif()
include(CPack)
