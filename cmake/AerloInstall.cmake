# Installing (cmake --install, make install): the bundle tree as built under <prefix>/lib/aerlo, the launcher
# <prefix>/bin/aerlo, the desktop entry, the icon theme's icons and the AppStream metainfo. `cpack -G DEB` in the
# build folder makes a Debian package from the same rules.

set(AERLO_APPLICATION_ID com.norvane.AerloOffline)
set(AERLO_INSTALL_CONTENTS lib/aerlo/Aerlo.app/Contents)
set(packaging ${CMAKE_SOURCE_DIR}/Packaging)

# A program or library of the bundle, found at run time beside the bundle's libraries: its run path is relative
# to where it lies (`frameworks` is the path from its folder to Contents/Frameworks). A run path the target's
# own rules set is kept.
function(aerlo_install_bundled target destination frameworks)
  get_target_property(runPath ${target} INSTALL_RPATH)
  if(NOT runPath)
    set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN/${frameworks}")
  endif()
  install(TARGETS ${target} RUNTIME DESTINATION ${destination} LIBRARY DESTINATION ${destination})
endfunction()

foreach(library Foundation XPC Kit SMCPlatform SystemPlatform QVToolsKit QVToolsKitUI)
  aerlo_install_bundled(${library} ${AERLO_INSTALL_CONTENTS}/Frameworks .)
endforeach()
# The application, and beside it the stand-ins of the system tools it runs.
foreach(program Aerlo system_profiler top say)
  aerlo_install_bundled(${program} ${AERLO_INSTALL_CONTENTS}/MacOS ../Frameworks)
endforeach()
aerlo_install_bundled(AerloControlHelper
  ${AERLO_INSTALL_CONTENTS}/Library/LoginItems/AerloControlHelper.app/Contents/MacOS ../../../../../Frameworks)
# The helper and its keep-alive run as root: they load no library of the bundle, and have no run path
# (an empty INSTALL_RPATH reads as unset above). The helper is its build without the tests' options.
install(TARGETS SMCHelperInstalled keepalive RUNTIME DESTINATION ${AERLO_INSTALL_CONTENTS}/Library/LaunchServices)

install(FILES ${AERLO_BUNDLE_CONTENTS}/Info.json DESTINATION ${AERLO_INSTALL_CONTENTS})
install(FILES ${CMAKE_SOURCE_DIR}/AerloControlHelper/Info.json
  DESTINATION ${AERLO_INSTALL_CONTENTS}/Library/LoginItems/AerloControlHelper.app/Contents)
install(DIRECTORY ${AERLO_BUNDLE_CONTENTS}/Resources DESTINATION ${AERLO_INSTALL_CONTENTS})

# The launcher: a link, so that the program finds its bundle (and its libraries) through its real path.
install(CODE "
  set(launcher \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/aerlo\")
  message(STATUS \"Installing: \${launcher}\")
  file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
  file(CREATE_LINK ../${AERLO_INSTALL_CONTENTS}/MacOS/Aerlo \"\${launcher}\" SYMBOLIC)")

# The desktop's view of the application: entry, icons, metainfo.
set(AERLO_DESKTOP_DATA ${CMAKE_BINARY_DIR}/share)
set(icons ${AERLO_DESKTOP_DATA}/icons/hicolor)
add_custom_command(OUTPUT ${icons}/128x128/apps/${AERLO_APPLICATION_ID}.png
  COMMAND appicons ${CMAKE_SOURCE_DIR}/Resources/Images/AppIcon@2x.png ${icons} ${AERLO_APPLICATION_ID}
  DEPENDS appicons ${CMAKE_SOURCE_DIR}/Resources/Images/AppIcon@2x.png
  COMMENT "Application icons"
  VERBATIM)
configure_file(${packaging}/${AERLO_APPLICATION_ID}.metainfo.xml.in
  ${AERLO_DESKTOP_DATA}/metainfo/${AERLO_APPLICATION_ID}.metainfo.xml @ONLY)
configure_file(${packaging}/${AERLO_APPLICATION_ID}.desktop ${AERLO_DESKTOP_DATA}/applications/${AERLO_APPLICATION_ID}.desktop
  COPYONLY)
configure_file(${packaging}/${AERLO_APPLICATION_ID}.svg ${icons}/scalable/apps/${AERLO_APPLICATION_ID}.svg COPYONLY)
add_custom_target(AerloDesktopData ALL DEPENDS ${icons}/128x128/apps/${AERLO_APPLICATION_ID}.png)
install(DIRECTORY ${AERLO_DESKTOP_DATA}/ DESTINATION share)

# The manual page.
set(AERLO_MANUAL ${CMAKE_BINARY_DIR}/share/man/man1/aerlo.1.gz)
add_custom_command(OUTPUT ${AERLO_MANUAL}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/share/man/man1
  COMMAND sh -c "gzip -9n < \"$1\" > \"$2\"" sh ${packaging}/aerlo.1 ${AERLO_MANUAL}
  DEPENDS ${packaging}/aerlo.1
  VERBATIM)
add_custom_target(AerloManual ALL DEPENDS ${AERLO_MANUAL})

# The Debian package. It owns what runs as root: the helper and its keep-alive in /usr/libexec/aerlo (the
# bundle links them), their unit and udev rule, the polkit action naming that helper, and the maintainer
# scripts that restart the helper on an upgrade and stop it (fans automatic) when the package goes.
string(TIMESTAMP AERLO_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE ${CMAKE_BINARY_DIR}/package/changelog "aerlo (${PROJECT_VERSION}) unstable; urgency=medium

  * Aerlo ${PROJECT_VERSION}.

 -- Norvane <aerlo@norvane.example.com>  ${AERLO_CHANGELOG_DATE}
")
configure_file(${packaging}/arrange-package.cmake.in ${CMAKE_BINARY_DIR}/package/arrange-package.cmake @ONLY)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_BINARY_DIR}/package/arrange-package.cmake)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  "${packaging}/debian/postinst;${packaging}/debian/prerm;${packaging}/debian/postrm")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME aerlo)
set(CPACK_PACKAGE_VENDOR Norvane)
set(CPACK_PACKAGE_CONTACT "Norvane <aerlo@norvane.example.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Fan control and sensor monitor for Mac hardware")
set(CPACK_PACKAGE_DESCRIPTION "Aerlo shows the temperatures, voltages, currents, power, energy and fan
speeds that the System Management Controller of a Mac reports, in the
desktop's tray, and puts the fans into system, maximum, manual or custom
(rule-driven) mode. It reads the kernel's applesmc driver on Intel Macs and
macsmc-hwmon on Apple silicon; on an Intel Mac a helper daemon, enabled
once through polkit, writes the fans as root.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY aerlo)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The display's platform plugins are no library the programs link.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pkexec")
include(CPack)
