# The Debian package: `cpack -G DEB` in the build folder (or `cmake --build build --target
# package`) makes ombrel_<version>_<arch>.deb from the install rules, both programs and both
# services with their models and sample data, and ombrel-mask with its manual page. Install it
# with `apt install ./<file>.deb`.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ombrel)
set(CPACK_PACKAGE_VENDOR Orvanta)
set(CPACK_PACKAGE_CONTACT "Ombrel developers <ombrel@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Quillet masks faces in pictures; Brantle calculates stock positions")
set(CPACK_PACKAGE_DESCRIPTION
    "Two desktop programs with the local services they start when they need them: Quillet masks \
the faces in a picture through a face-detection service on this machine, Brantle assesses stocks \
and computes sell-out prices through an assess-stock server on this machine. ombrel-mask masks \
the faces in whole folders of pictures from the command line, with Quillet's masking.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY ombrel)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_STRIP_FILES ON)
# The shared libraries come from dpkg-shlibdeps (dpkg-dev). What the programs load at run time
# without linking it is listed by hand: the pages' QML modules, the image plugins for the
# pages' WebP and SVG pictures and Quillet's masked copies, and the cascades the face detector
# falls back on.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qml-module-qtquick2, qml-module-qtquick-window2, qml-module-qtquick-layouts, \
qml-module-qtquick-controls2, qml-module-qtquick-templates2, qml-module-qtquick-dialogs, \
qml-module-qt-labs-settings, qml-module-qtwebsockets, qt5-image-formats-plugins, libqt5svg5, opencv-data")
include(CPack)
