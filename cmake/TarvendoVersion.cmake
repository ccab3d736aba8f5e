# The project's version lives in the file VERSION at the top of the tree and
# nowhere else: the packer prints it, the installer stub's version resource
# carries it, and the release kits are named after it.
file(STRINGS "${CMAKE_CURRENT_LIST_DIR}/../VERSION" TARVENDO_VERSION LIMIT_COUNT 1 REGEX "^[0-9]+\\.[0-9]+\\.[0-9]+$")
if(NOT TARVENDO_VERSION)
  message(FATAL_ERROR "VERSION must hold one line MAJOR.MINOR.PATCH")
endif()
string(REPLACE "." ";" _tarvendo_version_parts "${TARVENDO_VERSION}")
list(GET _tarvendo_version_parts 0 TARVENDO_VERSION_MAJOR)
list(GET _tarvendo_version_parts 1 TARVENDO_VERSION_MINOR)
list(GET _tarvendo_version_parts 2 TARVENDO_VERSION_PATCH)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/../VERSION")
