# Installation and the Debian package.
#
# The client is installed as one folder: tavri-chat with its library beside it, the tray icon
# at windows/runner/resources/app_icon.ico and the updater in updater/ (the client finds both
# next to its own executable). On Windows that folder is the installation prefix itself; on
# Linux it is lib/tavri-chat under the prefix, next to bin/tavri-chat (a link to the client),
# the desktop entry and the icons, so that `cmake --install` into /usr or ~/.local and the
# package share one layout.
#
# The Debian package (cpack -G DEB, or scripts/package) installs into /usr. Its dependencies
# are the shared libraries' packages, which dpkg-shlibdeps finds, and the packages of what the
# client loads by name at run time: the QML modules it imports and the GStreamer elements of
# its voice engine.

if(WIN32)
    set(TAVRI_INSTALL_APPDIR "." CACHE STRING
        "Folder of the client and its updater, under the prefix")
else()
    set(TAVRI_INSTALL_APPDIR "lib/tavri-chat" CACHE STRING
        "Folder of the client and its updater, under the prefix")
endif()

# The client's targets exist by now (src/) and set their own library search paths there; the
# updater's rules (updater/) follow and use the same folder.
install(TARGETS tavri-chat tavri_core tavri_media_gst
    RUNTIME DESTINATION ${TAVRI_INSTALL_APPDIR}
    LIBRARY DESTINATION ${TAVRI_INSTALL_APPDIR}
    ARCHIVE DESTINATION ${TAVRI_INSTALL_APPDIR}/lib EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_SOURCE_DIR}/assets/windows/runner/resources/app_icon.ico
    DESTINATION ${TAVRI_INSTALL_APPDIR}/windows/runner/resources)

if(WIN32 OR APPLE)
    return()
endif()

if(IS_ABSOLUTE "${TAVRI_INSTALL_APPDIR}")
    message(FATAL_ERROR "TAVRI_INSTALL_APPDIR must be relative to the installation prefix")
endif()
# bin/tavri-chat: a relative link, so that the tree works wherever it is installed (the client
# resolves the link to find its own folder).
file(RELATIVE_PATH tavri_link_target /bin /${TAVRI_INSTALL_APPDIR}/tavri-chat)
set(tavri_link ${CMAKE_BINARY_DIR}/packaging/bin/tavri-chat)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/packaging/bin)
file(CREATE_LINK ${tavri_link_target} ${tavri_link} SYMBOLIC)
install(FILES ${tavri_link} DESTINATION bin)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/linux/tavri-chat.desktop
    DESTINATION share/applications)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/packaging/linux/icons/ DESTINATION share/icons)

set(TAVRI_PACKAGE_MAINTAINER "Tavri Chat <tavri-chat@example.invalid>" CACHE STRING
    "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavri-chat)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Tavri Chat")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop chat client with text and voice channels")
set(CPACK_PACKAGE_DESCRIPTION "Tavri Chat signs in to one chat service and brings its servers,
text and voice channels, friends and direct messages into a single window. Voice
runs peer to peer over WebRTC, with an open microphone or push-to-talk, and the
window can keep running in the system tray.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TAVRI_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the client loads by name, which the linker does not see.
set(tavri_runtime_packages
    # QML: QtQuick (with QtQml, its models and worker script), the Basic controls and their
    # templates, layouts and shapes.
    qml6-module-qtqml qml6-module-qtqml-models qml6-module-qtqml-workerscript
    qml6-module-qtquick qml6-module-qtquick-controls
    qml6-module-qtquick-templates qml6-module-qtquick-layouts qml6-module-qtquick-shapes
    # GStreamer: webrtcbin, DTLS, SRTP and the echo canceller (bad), ICE (nice), RTP, its
    # session manager and PulseAudio (good), Opus encoding and conversion (base).
    gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
    gstreamer1.0-nice
    # The keychain library opens libsecret at run time to reach the Secret Service.
    libsecret-1-0)
list(JOIN tavri_runtime_packages ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
# The keyring that holds the session, a sound server, and the faces the client asks for.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring | kwalletmanager | keepassxc, \
pulseaudio | pipewire-pulse, fonts-noto-core, fonts-noto-color-emoji")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "qt6-wayland")

include(CPack)
