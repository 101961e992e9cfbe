# Installation (`cmake --install`) and the Debian package (`cpack -G DEB`, see scripts/package.sh).
#
# The package installs velm and velm-sandbox (the demo starts it from beside velm), the desktop
# entry, the AppStream metainfo and the application icon as SVG and PNG sizes under hicolor. Its
# runtime dependencies are the shared libraries dpkg-shlibdeps finds in the two executables plus
# what they load at run time: the Qt SVG plugins, the emoji font and D-Bus.
include(GNUInstallDirs)

set(VELM_APP_ID app.velm.console)
set(VELM_HOMEPAGE https://github.com/velm-console/velm)
set(VELM_SUMMARY "One-click deployments through Jira, Bitbucket and Jenkins")
set(VELM_PACKAGE_MAINTAINER "Velm maintainers <maintainers@velm.app>"
    CACHE STRING "Maintainer named in the Debian package")
set(desktop_dir ${PROJECT_SOURCE_DIR}/resources/desktop)

# Icon PNGs are rendered from the SVG at build time, one per hicolor size.
find_program(RSVG_CONVERT_PROGRAM rsvg-convert REQUIRED)
set(icon_pngs)
foreach(size 16 22 24 32 48 64 128 256 512)
    set(png ${CMAKE_BINARY_DIR}/icons/hicolor/${size}x${size}/apps/${VELM_APP_ID}.png)
    add_custom_command(OUTPUT ${png}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/hicolor/${size}x${size}/apps
        COMMAND ${RSVG_CONVERT_PROGRAM} --width ${size} --height ${size} --output ${png}
                ${desktop_dir}/${VELM_APP_ID}.svg
        DEPENDS ${desktop_dir}/${VELM_APP_ID}.svg
        VERBATIM)
    list(APPEND icon_pngs ${png})
endforeach()
add_custom_target(velm-icons ALL DEPENDS ${icon_pngs})

configure_file(${desktop_dir}/${VELM_APP_ID}.metainfo.xml.in ${CMAKE_BINARY_DIR}/${VELM_APP_ID}.metainfo.xml @ONLY)

install(TARGETS velm velm-sandbox RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${desktop_dir}/${VELM_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_BINARY_DIR}/${VELM_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${desktop_dir}/${VELM_APP_ID}.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(DIRECTORY ${CMAKE_BINARY_DIR}/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
# The bundled Lucide icons are built into velm; their licence travels with it.
install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/velm
        RENAME LICENSE.icons)

# `cmake --install` and cpack install what is built; scripts/package.sh builds only the packaged
# targets instead of the whole tree with its benchmarks.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velm)
set(CPACK_PACKAGE_VENDOR Velm)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${VELM_SUMMARY})
set(CPACK_PACKAGE_HOMEPAGE_URL ${VELM_HOMEPAGE})
set(CPACK_PACKAGE_CONTACT ${VELM_PACKAGE_MAINTAINER})
set(CPACK_STRIP_FILES ON)
# Beside the staged bundle: the build-output folder the update service takes its package from.
set(CPACK_OUTPUT_FILE_PREFIX ${VELM_BUNDLE_STAGING_DIR})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
# The summary is the description's first line; this is the text under it.
set(CPACK_PACKAGE_DESCRIPTION "Velm is a desktop deployment console for developers who ship services
through Jira Cloud, Bitbucket Cloud and a Jenkins server. One click marks
the commit in Bitbucket, moves and comments the Jira issue, triggers the
Jenkins job, follows it, probes the service's health, records the
deployment and notifies the desktop. It includes velm-sandbox, a local
emulation of the three services behind the demo mode (velm --demo).")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so dpkg-shlibdeps cannot see them: the SVG image and icon-engine plugins,
# libXcursor (Qt's X11 plugin opens it for the desktop's cursor theme), the colour emoji font of
# the interface's texts, and D-Bus for notifications and the appearance portal. (libsecret, which
# reaches the desktop's keyring, is linked, so dpkg-shlibdeps finds it.)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6 (>= 6.4), libxcursor1, fonts-noto-color-emoji, dbus")
# PackageKit installs a downloaded update of this package with the administrator's consent;
# without it the update dialog shows the apt command instead.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "dbus-user-session | dbus-x11, qt6-wayland, xdg-desktop-portal, packagekit")
include(CPack)
