# Marlune.exe: one self-contained 64-bit program, no DLL beyond the system's.
enable_language(RC)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(ICON_DIR ${CMAKE_CURRENT_BINARY_DIR}/icons)
file(MAKE_DIRECTORY ${ICON_DIR})
foreach(picture program window)
  add_custom_command(
    OUTPUT ${ICON_DIR}/${picture}.ico
    COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/tools/make_icon.py
            ${CMAKE_CURRENT_SOURCE_DIR}/app/icons/${picture}.txt ${ICON_DIR}/${picture}.ico
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tools/make_icon.py ${CMAKE_CURRENT_SOURCE_DIR}/app/icons/${picture}.txt
    COMMENT "Drawing the ${picture} icon")
endforeach()
add_custom_target(marlune_icons DEPENDS ${ICON_DIR}/program.ico ${ICON_DIR}/window.ico)

configure_file(app/Marlune.rc.in ${CMAKE_CURRENT_BINARY_DIR}/Marlune.rc @ONLY)

add_executable(Marlune WIN32
  app/Application_win.cpp
  app/ComboBox_win.cpp
  app/MainForm_win.cpp
  app/Main_win.cpp
  overlay/Screen_win.cpp
  ${CMAKE_CURRENT_BINARY_DIR}/Marlune.rc
)
add_dependencies(Marlune marlune_icons)
set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/Marlune.rc PROPERTIES
  OBJECT_DEPENDS "${ICON_DIR}/program.ico;${ICON_DIR}/window.ico;${CMAKE_CURRENT_SOURCE_DIR}/app/Marlune.manifest")
target_include_directories(Marlune PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_definitions(Marlune PRIVATE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)
target_link_libraries(Marlune PRIVATE marlune_platform comctl32 gdi32 user32 kernel32)
target_link_options(Marlune PRIVATE -static -static-libgcc -static-libstdc++ $<$<CONFIG:Release>:-s>)

# The end-to-end suite drives the real program under Wine.
option(MARLUNE_E2E "Build the end-to-end suite" ON)
if(MARLUNE_E2E AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/tests/e2e/CMakeLists.txt)
  add_subdirectory(tests/e2e)
endif()
