# The Debian package, through CPack: scripts/package runs it. Dependencies come
# from the shared libraries the programs link (dpkg-shlibdeps), not from a list.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tolvik)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Tolvik developers")
set(CPACK_PACKAGE_CONTACT "Tolvik developers <developers@tolvik.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "live view of video-surveillance devices")
set(CPACK_PACKAGE_DESCRIPTION
  "Tolvik keeps logins to device servers, connects to one, and shows the live\n"
  "H.264 video of one of sixteen cameras in a small skinned screen or full\n"
  "screen. Skin buttons pan, tilt, zoom, focus and change the iris, and\n"
  "snapshots are stored as JPEG files. Every text exists in English and\n"
  "Simplified Chinese. It runs on desktops, headless and on framebuffer\n"
  "handhelds.\n"
  "\n"
  "The package also holds tolvik-device, a device simulator, and tolvik-skin,\n"
  "a tool for skin makers.")
# A list joined back into one text (no semicolons in it: they split lists).
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What shared-library dependencies cannot show: RTSP and ONVIF cameras play
# through GStreamer plugins loaded at run time (rtspsrc and the depayloaders
# from the "good" set, the H.264 and H.265 parsers from the "bad" set, TLS for
# rtsps:// from glib-networking); the Chinese texts need a CJK font, and the
# help page opens through xdg-open.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, gstreamer1.0-plugins-bad")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wqy-microhei | fonts-noto-cjk, xdg-utils, glib-networking")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
