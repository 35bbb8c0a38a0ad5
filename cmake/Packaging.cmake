# Installed layout and Debian packages. A station installs "zentor" (the two programs, their
# manuals, man pages, desktop entries and the service); the simulators and the demo seeder go in
# "zentor-tools", which a studio server does not need.
include(GNUInstallDirs)

# A package build names the programs it builds; "install" must not first build every test.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

install(TARGETS zentor ranvue RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT zentor)
install(TARGETS zentor-hostsim zentor-rdssim zentor-demoseed RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)

set(ZENTOR_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/zentor)
file(GLOB ZENTOR_MANUAL_IMAGES ${PROJECT_SOURCE_DIR}/docs/*.png)
install(FILES docs/Zentor.html docs/Ranvue.html docs/status-json.md ${ZENTOR_MANUAL_IMAGES}
        DESTINATION ${ZENTOR_DOC_DIR} COMPONENT zentor)

# Debian keeps man pages compressed.
find_program(GZIP_PROGRAM gzip REQUIRED)
set(ZENTOR_MAN_PAGES)
foreach(page zentor.1 ranvue.1)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/man/${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND ${GZIP_PROGRAM} -9 -n -c ${PROJECT_SOURCE_DIR}/packaging/man/${page} > ${CMAKE_BINARY_DIR}/man/${page}.gz
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/man/${page}
    VERBATIM)
  list(APPEND ZENTOR_MAN_PAGES ${CMAKE_BINARY_DIR}/man/${page}.gz)
endforeach()
add_custom_target(zentor-man-pages ALL DEPENDS ${ZENTOR_MAN_PAGES})
install(FILES ${ZENTOR_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT zentor)

install(FILES packaging/zentor.desktop packaging/ranvue.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT zentor)
install(FILES packaging/icons/zentor.svg packaging/icons/ranvue.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT zentor)
# systemd looks in <prefix>/lib/systemd/system whatever the library folder is called.
install(FILES packaging/zentor.service DESTINATION lib/systemd/system COMPONENT zentor)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zentor)
set(CPACK_PACKAGE_VENDOR "Zentor")
set(CPACK_PACKAGE_CONTACT "Zentor developers <zentor@localhost>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Now-playing publisher for radio stations")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL zentor tools)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_ZENTOR_PACKAGE_NAME zentor)
set(CPACK_DEBIAN_ZENTOR_DESCRIPTION "Now-playing publisher for radio stations
 Zentor listens to the station's audio host and publishes what is playing: billboard files,
 FTP uploads, RDS text and a daily as-run log. Ranvue views the as-run logs. Runs as the
 systemd service zentor.service with its home in /var/lib/zentor.")
# Ranvue's window needs Qt's platform plugins, which no library of it names; the service
# account is made with useradd (passwd) and the unit reloads with /bin/kill (procps).
set(CPACK_DEBIAN_ZENTOR_PACKAGE_DEPENDS "qt6-qpa-plugins, passwd, procps")
set(CPACK_DEBIAN_ZENTOR_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/packaging/deb/postinst ${PROJECT_SOURCE_DIR}/packaging/deb/prerm
    ${PROJECT_SOURCE_DIR}/packaging/deb/postrm)
set(CPACK_DEBIAN_ZENTOR_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME zentor-tools)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_TOOLS_DESCRIPTION "Audio host and RDS encoder simulators for Zentor
 zentor-hostsim plays an audio host (serial or TCP), zentor-rdssim an RDS encoder, and
 zentor-demoseed fills a demo database: for trying Zentor without a studio.")
include(CPack)
