# The Debian package of an installed Mivo (packaging/CMakeLists.txt has the layout), made by `make package` with
# CPack's DEB generator: the libraries' packages found by dpkg-shlibdeps from the programs, and those the programs
# load or start at run time named here. Stripped, as Debian ships programs.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME mivo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Mivo)
set(CPACK_PACKAGE_CONTACT "Mivo <support@mivo.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "meeting assistant that records, transcribes and summarises calls")
# One paragraph, wrapped as Debian's control files show it (no semicolons: CMake would read a list).
set(CPACK_PACKAGE_DESCRIPTION
  "Mivo is a meeting assistant that runs entirely on your own computer. Before a\n"
  "call it reads your calendars and prepares a script and notes. During a call it\n"
  "records the screen, the call's audio and your microphone into one movie,\n"
  "removes the loudspeaker echo, transcribes both sides and shows a teleprompter\n"
  "at the top of the screen. After the call it names the speakers, writes a\n"
  "summary with a local model and keeps a searchable library.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://mivo.example)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded or started at run time, never linked: the window system's platform plugins, the QML modules the views
# import, and xdg-open and xdg-mime for links and the default browser (the SVG picture plugin comes with Qt's SVG
# library, which the programs link).
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "qt6-qpa-plugins, qml6-module-qtquick, qml6-module-qtquick-controls, qml6-module-qtquick-templates, "
  "qml6-module-qtquick-window, qml6-module-qtquick-layouts, qml6-module-qtquick-shapes, "
  "qml6-module-qtquick-dialogs, qml6-module-qt-labs-folderlistmodel, qml6-module-qtqml, qml6-module-qtqml-models, "
  "qml6-module-qtqml-workerscript, xdg-utils")
string(JOIN "" CPACK_DEBIAN_PACKAGE_DEPENDS ${CPACK_DEBIAN_PACKAGE_DEPENDS})
# What makes a part of Mivo work, without which it still starts: a sound server for the call audio and the
# microphone, the desktop's calendars (Evolution Data Server), the portal and the accessibility bus for screen
# capture and call detection, a secret store for the account's tokens, the dictionary of live recall, the
# English model of text in pictures, the interface's fonts, and Wayland's platform plugin.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
  "pipewire-pulse | pulseaudio, evolution-data-server, xdg-desktop-portal, at-spi2-core, "
  "gnome-keyring | kwalletmanager, wordnet-base, tesseract-ocr-eng, fonts-inter, fonts-noto-color-emoji, "
  "fonts-dejavu-core, qt6-wayland")
string(JOIN "" CPACK_DEBIAN_PACKAGE_RECOMMENDS ${CPACK_DEBIAN_PACKAGE_RECOMMENDS})
# Devanagari, for transcripts in Hindi and the other languages written in it.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "fonts-lohit-deva")

include(CPack)
