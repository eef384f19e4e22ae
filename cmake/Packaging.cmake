# What a Debian package of the program holds and how CPack builds it; only a
# tree configured with ZQ_PACKAGE (scripts/package.sh) reads this. The files
# land under /usr: the program in bin, the help pages in share/zelquotation
# (the program finds them relative to itself), and the desktop's files in the
# places the menu, the icon theme and software centres look.
include(GNUInstallDirs)

set(ZQ_HOMEPAGE "https://zelquotation.hk" CACHE STRING "The program's home page, named in the package metadata")
set(ZQ_PACKAGE_MAINTAINER "ZelQuotation maintainers <maintainers@zelquotation.hk>"
    CACHE STRING "The Maintainer field of the Debian package")
set(packaging ${CMAKE_SOURCE_DIR}/packaging)
set(generated ${CMAKE_BINARY_DIR}/packaging)

# The version lives in project(); the changelog and the software centre's
# release list must name it too, or the package would contradict itself.
file(STRINGS ${packaging}/changelog changelogHead LIMIT_COUNT 1)
if(NOT changelogHead MATCHES "^zelquotation \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog does not start with version ${PROJECT_VERSION}")
endif()
file(READ ${packaging}/${ZQ_APP_ID}.metainfo.xml.in metainfo)
if(NOT metainfo MATCHES "<release version=\"${PROJECT_VERSION}\"")
  message(FATAL_ERROR "the metainfo file lists no release ${PROJECT_VERSION}")
endif()
configure_file(${packaging}/${ZQ_APP_ID}.metainfo.xml.in ${generated}/${ZQ_APP_ID}.metainfo.xml @ONLY)

# The bitmap icons are drawn from the SVG; the manual page and the changelog
# are compressed without a time stamp, so the same sources give the same package.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
find_program(GZIP gzip REQUIRED)
set(iconSvg ${packaging}/${ZQ_APP_ID}.svg)
set(packageFiles)
foreach(size 48 256)
  set(png ${generated}/icons/${size}/${ZQ_APP_ID}.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${generated}/icons/${size}
    COMMAND ${RSVG_CONVERT} --width=${size} --height=${size} --output=${png} ${iconSvg}
    DEPENDS ${iconSvg} VERBATIM)
  list(APPEND packageFiles ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
foreach(pair "zelquotation.1:zelquotation.1.gz" "changelog:changelog.gz")
  string(REPLACE ":" ";" pair ${pair})
  list(GET pair 0 source)
  list(GET pair 1 target)
  add_custom_command(OUTPUT ${generated}/${target}
    COMMAND sh -c "${GZIP} -9nc \"$0\" > \"$1\"" ${packaging}/${source} ${generated}/${target}
    DEPENDS ${packaging}/${source} VERBATIM)
  list(APPEND packageFiles ${generated}/${target})
endforeach()
add_custom_target(zq_package_files ALL DEPENDS ${packageFiles})

install(TARGETS zelquotation RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Stripping leaves the compilers' version notes; Debian's own packages drop them.
install(CODE "execute_process(COMMAND ${CMAKE_OBJCOPY} --remove-section=.comment
  \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/zelquotation\" COMMAND_ERROR_IS_FATAL ANY)")
install(DIRECTORY ${CMAKE_SOURCE_DIR}/help/ DESTINATION ${CMAKE_INSTALL_DATADIR}/zelquotation/help)
install(FILES ${packaging}/${ZQ_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${iconSvg} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${generated}/${ZQ_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${generated}/zelquotation.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${packaging}/copyright ${generated}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/zelquotation)
install(FILES ${packaging}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME zelquotation)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zelquotation)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CONTACT ${ZQ_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${ZQ_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The libraries come from the binary; what it loads at run time by name does
# not show there: the X platform plugin and a font with the Chinese glyphs
# its windows are set in. A browser (through xdg-open) shows the help pages.
# QtKeychain loads libsecret by name to reach the desktop's keyring, which a
# desktop without one gets from gnome-keyring.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-arphic-uming | fonts-noto-cjk, libsecret-1-0")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, xdg-utils, gnome-keyring")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "catalogue, customers and quotations for a small business")
set(CPACK_PACKAGE_DESCRIPTION "ZelQuotation keeps the catalogue of quotable items, the customers and the
quotations of a small contracting or trading business in Hong Kong or
Taiwan, prints quotations and lists, exports lists to spreadsheet, CSV,
HTML and word-processor files, e-mails customers and backs its data up.

The windows are in Traditional Chinese and driven by function keys. All
data lives in one SQLite file, in ~/ZelQuotation when started from the
applications menu.")
include(CPack)
