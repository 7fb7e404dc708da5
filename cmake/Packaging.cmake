# Installed like a finished program: stripped programs, icons in the theme's
# sizes, the studio's manual page, the user service for the headless server,
# the documentation and licences, and a Debian package built by CPack
# (`cmake --build build --target package`).
include(GNUInstallDirs)
set(corvane_packaging ${PROJECT_SOURCE_DIR}/packaging)

# The build tree keeps the debug information; installs get stripped programs.
option(CORVANE_INSTALL_STRIPPED "Strip the programs when installing" ON)
if(CORVANE_INSTALL_STRIPPED)
  # Runs ahead of the programs' own install rules, which strip when this is set.
  install(CODE "set(CMAKE_INSTALL_DO_STRIP ON)")
endif()

# Symbols resolved at start, so the relocation table can be read-only throughout.
add_link_options(-Wl,-z,relro,-z,now)

# PNG icons for every size the icon theme expects, drawn from the SVG at build time.
find_program(CORVANE_RSVG_CONVERT rsvg-convert)
if(CORVANE_RSVG_CONVERT)
  set(icon_root ${PROJECT_BINARY_DIR}/icons/hicolor)
  set(icon_files)
  foreach(size 16 22 24 32 48 64 128 256 512)
    set(icon ${icon_root}/${size}x${size}/apps/corvane.png)
    add_custom_command(OUTPUT ${icon}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${icon_root}/${size}x${size}/apps
      COMMAND ${CORVANE_RSVG_CONVERT} --width ${size} --height ${size} --output ${icon} ${PROJECT_SOURCE_DIR}/data/corvane.svg
      DEPENDS ${PROJECT_SOURCE_DIR}/data/corvane.svg
      VERBATIM)
    list(APPEND icon_files ${icon})
  endforeach()
  add_custom_target(corvane_icons ALL DEPENDS ${icon_files})
  install(DIRECTORY ${icon_root}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
else()
  message(WARNING "rsvg-convert (Debian: librsvg2-bin) is missing: installs get the scalable icon only")
endif()

install(FILES ${PROJECT_SOURCE_DIR}/data/corvane-studio.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${corvane_packaging}/copyright ${PROJECT_SOURCE_DIR}/docs/companion-api.json
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The user unit names the installed program, so its path is filled in at install time.
install(CODE "
  file(READ \"${corvane_packaging}/corvane-serve.service.in\" unit)
  string(REPLACE \"@BINDIR@\" \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\" unit \"\${unit}\")
  file(WRITE \"${PROJECT_BINARY_DIR}/packaging/corvane-serve.service\" \"\${unit}\")
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/lib/systemd/user\" TYPE FILE
       FILES \"${PROJECT_BINARY_DIR}/packaging/corvane-serve.service\")")

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME corvane)
set(CPACK_PACKAGE_VENDOR Halvenor)
set(CPACK_PACKAGE_CONTACT "Halvenor <corvane@halvenor.com>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
# Installs with DESTDIR, so that the prefix seen by the install rules is the final /usr.
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://halvenor.com/corvane)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "link phones with this PC: mirroring, clipboard, files
Corvane drives Android phones through adb and scrcpy (mirroring, apps,
screenshots, files), runs a companion server on the local network that any
phone browser can pair with (clipboard both ways, notifications with their
one-time codes, files, media remote) and streams a display of this PC to a
browser. The package holds the desktop application corvane-studio, the
command line corvane and a systemd user service for the headless server.")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
  "adb, pulseaudio-utils | pipewire-pulse, libimobiledevice-utils, avahi-daemon, xdg-utils, fonts-dejavu-core, fonts-liberation2, fonts-noto-cjk")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "scrcpy, fonts-symbola")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Compresses the manual pages and adds the changelog in the staging folder.
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/DebianStaging.cmake)
set(CPACK_CORVANE_CHANGELOG ${corvane_packaging}/changelog)
include(CPack)
