# find_package(TarvendoInstaller) with CMAKE_PREFIX_PATH set to a Tarvendo kit.
include("${CMAKE_CURRENT_LIST_DIR}/TarvendoInstaller.cmake")
