# Builds Tarvendo installers from a product's own CMake project.
#
#   find_package(TarvendoInstaller REQUIRED)     # or include(<kit>/cmake/TarvendoInstaller.cmake)
#   tarvendo_add_installer(<target>
#     SETTINGS <file.cfg>
#     PAYLOAD_DIR <dir>
#     [LOGO <file.ico>] [ICON <file.ico>] [BACKGROUNDS <picture>...]
#     [SIGN_PKCS12 <file.p12> SIGN_PASSWORD_ENV <variable>]
#     [DEPENDS <target>...]
#     OUTPUT <Setup.exe>)
#
# The target is built by default. The installer is packed again whenever the
# settings, a picture, the certificate, the kit or anything in the payload
# folder changes. Relative inputs are taken from the current source folder, a
# relative OUTPUT from the current binary folder. The password is read from the
# environment variable when the installer is built; it never enters the build files.
include_guard(GLOBAL)
cmake_minimum_required(VERSION 3.21)

set(_TARVENDO_KIT_DIR "${CMAKE_CURRENT_LIST_DIR}/..")
cmake_path(NORMAL_PATH _TARVENDO_KIT_DIR)
set(_TARVENDO_SCAN_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/TarvendoPayloadScan.cmake")

# The packer for the machine that runs the build, not for the product's target.
if(CMAKE_HOST_WIN32)
  set(_tarvendo_pack_name tarvendo-pack.exe)
else()
  set(_tarvendo_pack_name tarvendo-pack)
endif()
set(TARVENDO_PACK "${_TARVENDO_KIT_DIR}/${_tarvendo_pack_name}" CACHE FILEPATH "tarvendo-pack of the Tarvendo kit")
if(NOT EXISTS "${TARVENDO_PACK}")
  message(FATAL_ERROR "TarvendoInstaller: ${TARVENDO_PACK} not found. This kit may be for another system; "
                      "set TARVENDO_PACK to the tarvendo-pack to use.")
endif()

function(tarvendo_add_installer target)
  cmake_parse_arguments(PARSE_ARGV 1 T "" "SETTINGS;PAYLOAD_DIR;LOGO;ICON;SIGN_PKCS12;SIGN_PASSWORD_ENV;OUTPUT"
                        "BACKGROUNDS;DEPENDS")
  if(T_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "tarvendo_add_installer(${target}): unknown arguments ${T_UNPARSED_ARGUMENTS}")
  endif()
  foreach(required SETTINGS PAYLOAD_DIR OUTPUT)
    if(NOT T_${required})
      message(FATAL_ERROR "tarvendo_add_installer(${target}): ${required} is required")
    endif()
  endforeach()
  if(T_SIGN_PKCS12 AND NOT T_SIGN_PASSWORD_ENV)
    message(FATAL_ERROR "tarvendo_add_installer(${target}): SIGN_PKCS12 needs SIGN_PASSWORD_ENV <variable>")
  endif()

  set(inputs)
  foreach(kind SETTINGS PAYLOAD_DIR LOGO ICON SIGN_PKCS12)
    if(T_${kind})
      cmake_path(ABSOLUTE_PATH T_${kind} BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE)
    endif()
  endforeach()
  cmake_path(ABSOLUTE_PATH T_OUTPUT BASE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}" NORMALIZE)

  set(args "${T_SETTINGS}" --payload "${T_PAYLOAD_DIR}" -o "${T_OUTPUT}")
  list(APPEND inputs "${T_SETTINGS}")
  foreach(kind LOGO ICON)
    if(T_${kind})
      string(TOLOWER "${kind}" option)
      list(APPEND args "--${option}" "${T_${kind}}")
      list(APPEND inputs "${T_${kind}}")
    endif()
  endforeach()
  foreach(picture IN LISTS T_BACKGROUNDS)
    cmake_path(ABSOLUTE_PATH picture BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE)
    list(APPEND args --background "${picture}")
    list(APPEND inputs "${picture}")
  endforeach()
  if(T_SIGN_PKCS12)
    list(APPEND args --sign-pkcs12 "${T_SIGN_PKCS12}" --sign-password-env "${T_SIGN_PASSWORD_ENV}")
    list(APPEND inputs "${T_SIGN_PKCS12}")
  endif()

  # Every file of the kit beside the packer (stub, extractor) counts as an input too.
  get_filename_component(pack_dir "${TARVENDO_PACK}" DIRECTORY)
  file(GLOB kit_files LIST_DIRECTORIES false "${pack_dir}/*.exe" "${pack_dir}/*.dll")
  list(APPEND inputs "${TARVENDO_PACK}" ${kit_files})

  # The payload folder may be filled by the build itself, so it is listed at
  # build time: a scan writes names, sizes and times into a file that changes
  # only when the folder does, and packing depends on that file.
  set(listing "${CMAKE_CURRENT_BINARY_DIR}/${target}.payload-listing.txt")
  add_custom_target(${target}_payload_listing
    COMMAND "${CMAKE_COMMAND}" "-DFOLDER=${T_PAYLOAD_DIR}" "-DLISTING=${listing}" -P "${_TARVENDO_SCAN_SCRIPT}"
    BYPRODUCTS "${listing}"
    COMMENT "Looking for changes in ${T_PAYLOAD_DIR}"
    VERBATIM)
  if(T_DEPENDS)
    add_dependencies(${target}_payload_listing ${T_DEPENDS})
  endif()

  add_custom_command(OUTPUT "${T_OUTPUT}"
    COMMAND "${TARVENDO_PACK}" ${args}
    DEPENDS ${inputs} "${listing}"
    COMMENT "Packing ${T_OUTPUT}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS "${T_OUTPUT}")
  add_dependencies(${target} ${target}_payload_listing)
  set_property(TARGET ${target} PROPERTY TARVENDO_INSTALLER "${T_OUTPUT}")
endfunction()
