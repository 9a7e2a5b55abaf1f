# The Debian package: the installed layout under /usr, binaries stripped, and dependencies read
# from the binaries by dpkg-shlibdeps. What the programs open at run time rather than link is
# named here: libzip by the package that holds the library the build found, and Qt's platform
# plugins, without which no window opens.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kiv-messenger)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR Halvane)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop client of the KIV members' chat network")
set(CPACK_PACKAGE_DESCRIPTION
    "Private messages and chats, chat rooms, voice, webcams and file transfers between the\n"
    "members of the KIV network, with its update installer.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Halvane <${KIV_SUPPORT_MAIL}>")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${KIV_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Our own libraries lie beside the programs: dpkg-shlibdeps finds them there, in the package.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "${KIV_PROGRAM_DIR}")

get_filename_component(_kiv_zip_real "${KIV_LIBZIP_FILE}" REALPATH)
execute_process(COMMAND dpkg-query -S "${_kiv_zip_real}" OUTPUT_VARIABLE _kiv_zip_owner
                RESULT_VARIABLE _kiv_zip_found ERROR_QUIET)
string(REGEX MATCH "^[^:,]+" _kiv_zip_package "${_kiv_zip_owner}")
if(_kiv_zip_found EQUAL 0 AND _kiv_zip_package)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${_kiv_zip_package}")
else()
  message(WARNING "no Debian package holds ${_kiv_zip_real}: the package cannot depend on libzip")
endif()
# Web pages, mail links and received files open through the desktop's opener.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS xdg-utils)
include(CPack)
