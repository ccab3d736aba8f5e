# Delay-load import libraries for the DLLs that are not KnownDLLs on every Windows we
# support. Linked through these, a DLL is loaded at its first call, which comes after
# the entry point has limited the DLL search to System32: a file of the same name
# beside the installer is never picked up.
#
# tarvendo_delay_library(<name> <DLL file name>) makes the target tarvendo_delay_<name>
# from mingw-w64's own import library lib<name>.a: its export list is read with nm.
find_program(TARVENDO_DLLTOOL NAMES ${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32-dlltool x86_64-w64-mingw32-dlltool REQUIRED)
find_program(TARVENDO_NM NAMES x86_64-w64-mingw32-nm REQUIRED)

function(tarvendo_delay_library name dll)
  find_library(TARVENDO_IMPORT_LIB_${name} NAMES lib${name}.a REQUIRED)
  set(dir ${CMAKE_BINARY_DIR}/delay_load)
  set(def ${dir}/${name}.def)
  set(lib ${dir}/lib${name}_delay.a)
  file(MAKE_DIRECTORY ${dir})
  execute_process(COMMAND ${TARVENDO_NM} -g ${TARVENDO_IMPORT_LIB_${name}}
                  OUTPUT_VARIABLE symbols RESULT_VARIABLE nm_result ERROR_QUIET)
  if(NOT nm_result EQUAL 0)
    message(FATAL_ERROR "cannot list ${TARVENDO_IMPORT_LIB_${name}}")
  endif()
  string(REGEX MATCHALL "__imp_[A-Za-z0-9_@?$]+" imports "${symbols}")
  list(REMOVE_DUPLICATES imports)
  list(TRANSFORM imports REPLACE "^__imp_" "")
  list(JOIN imports "\n" exports)
  file(WRITE ${def}.new "LIBRARY ${dll}\nEXPORTS\n${exports}\n")
  file(COPY_FILE ${def}.new ${def} ONLY_IF_DIFFERENT)
  add_custom_command(OUTPUT ${lib}
    COMMAND ${TARVENDO_DLLTOOL} --input-def ${def} --dllname ${dll} --output-delaylib ${lib}
    DEPENDS ${def}
    COMMENT "Delay-load import library for ${dll}")
  add_custom_target(tarvendo_delay_${name}_lib DEPENDS ${lib})
  add_library(tarvendo_delay_${name} INTERFACE)
  add_dependencies(tarvendo_delay_${name} tarvendo_delay_${name}_lib)
  target_link_libraries(tarvendo_delay_${name} INTERFACE ${lib})
endfunction()

# Not KnownDLLs on some or all supported systems. (comctl32 comes from the side-by-side
# store through the manifest, and is delay-loaded all the same.)
tarvendo_delay_library(winhttp WINHTTP.dll)
tarvendo_delay_library(gdiplus gdiplus.dll)
tarvendo_delay_library(comctl32 COMCTL32.dll)
tarvendo_delay_library(bcrypt bcrypt.dll)
tarvendo_delay_library(crypt32 CRYPT32.dll)
tarvendo_delay_library(uxtheme UxTheme.dll)
tarvendo_delay_library(dwmapi dwmapi.dll)
tarvendo_delay_library(shell32 SHELL32.dll)
tarvendo_delay_library(shlwapi SHLWAPI.dll)
tarvendo_delay_library(oleaut32 OLEAUT32.dll)
