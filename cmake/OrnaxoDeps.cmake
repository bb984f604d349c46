# Imported targets for the Debian libraries whose CMake support gives only variables.

# wxWidgets: base alone for the headless layers, the GUI libraries for the shell and above.
find_package(wxWidgets REQUIRED COMPONENTS base)
add_library(ov_wxbase INTERFACE)
target_include_directories(ov_wxbase SYSTEM INTERFACE ${wxWidgets_INCLUDE_DIRS})
target_compile_definitions(ov_wxbase INTERFACE ${wxWidgets_DEFINITIONS})
target_compile_options(ov_wxbase INTERFACE ${wxWidgets_CXX_FLAGS})
target_link_libraries(ov_wxbase INTERFACE ${wxWidgets_LIBRARIES})
add_library(ov::wxbase ALIAS ov_wxbase)

unset(wxWidgets_LIBRARIES)
unset(wxWidgets_FOUND)
find_package(wxWidgets REQUIRED COMPONENTS core base net html)
add_library(ov_wxgui INTERFACE)
target_include_directories(ov_wxgui SYSTEM INTERFACE ${wxWidgets_INCLUDE_DIRS})
target_compile_definitions(ov_wxgui INTERFACE ${wxWidgets_DEFINITIONS})
target_compile_options(ov_wxgui INTERFACE ${wxWidgets_CXX_FLAGS})
target_link_libraries(ov_wxgui INTERFACE ${wxWidgets_LIBRARIES})
add_library(ov::wxgui ALIAS ov_wxgui)

find_package(PkgConfig REQUIRED)
pkg_check_modules(LCMS2 REQUIRED IMPORTED_TARGET lcms2)
add_library(ov::lcms2 ALIAS PkgConfig::LCMS2)

find_package(Threads REQUIRED)

# The codecs' image libraries and the metadata library.
find_package(JPEG REQUIRED)
add_library(ov::jpeg ALIAS JPEG::JPEG)
find_package(PNG REQUIRED)
add_library(ov::png ALIAS PNG::PNG)
find_package(exiv2 CONFIG REQUIRED)
add_library(ov::exiv2 ALIAS exiv2lib)
