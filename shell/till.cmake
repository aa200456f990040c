# The till program: page serving, single instance (no GTK needed, so their
# tests also run in the sanitizer build), and under KESTROVA_SHELL the GTK and
# WebKitGTK window program `Kestrova` with its embedded page archive.
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)

add_library(kv_page STATIC page_server.cc single_instance.cc show_sequence.cc)
target_link_libraries(kv_page PUBLIC kv_base PkgConfig::LIBZIP Threads::Threads)

# The bridge script and the shell's page-side entry points, as C++ constants.
set(KV_GEN ${CMAKE_CURRENT_BINARY_DIR}/gen)
foreach(pair "bridge.js:kBridgeScript:bridge_script" "shell_runtime.js:kShellRuntimeScript:shell_runtime_script")
  string(REPLACE ":" ";" parts ${pair})
  list(GET parts 0 js)
  list(GET parts 1 sym)
  list(GET parts 2 stem)
  add_custom_command(
    OUTPUT ${KV_GEN}/${stem}.cc
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KV_GEN}
    COMMAND ${CMAKE_COMMAND} -DIN=${CMAKE_CURRENT_SOURCE_DIR}/${js} -DOUT=${KV_GEN}/${stem}.cc
            -DNAME=${sym} -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/embed_text.cmake
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${js} ${CMAKE_CURRENT_SOURCE_DIR}/cmake/embed_text.cmake
    COMMENT "Embedding ${js}")
endforeach()
add_library(kv_scripts STATIC ${KV_GEN}/bridge_script.cc ${KV_GEN}/shell_runtime_script.cc)

foreach(t page_server_test single_instance_test show_sequence_test)
  kv_test(${t} ${t}.cc LIBS kv_page kv_scripts)
endforeach()

# The bridge between the till and its page over the view interface
# (web_view.h), with the navigation rule and the call threads: no platform
# code, so it is built and tested in every configuration.
# The per-run call key comes from libsodium's random source, which every
# platform has.
pkg_check_modules(KV_BRIDGE_SODIUM REQUIRED IMPORTED_TARGET libsodium)
add_library(kv_bridge STATIC web_bridge.cc web_view.cc worker_pool.cc)
target_link_libraries(kv_bridge PUBLIC kv_app kv_page kv_scripts Threads::Threads
  PkgConfig::KV_BRIDGE_SODIUM)
foreach(t web_bridge_test worker_pool_test)
  kv_test(${t} ${t}.cc LIBS kv_bridge)
endforeach()

# The program's run over the loop and window interface (app_loop.h): the
# start, show and close order, shared by every platform. Its test brings a
# stand-in loop, window and view.
add_library(kv_till STATIC till.cc)
target_link_libraries(kv_till PUBLIC kv_bridge)
kv_test(till_test till_test.cc LIBS kv_till)

if(NOT KESTROVA_SHELL)
  return()
endif()

# Each platform realises the window, the view and the application loop in
# files of its own (<name>_<platform>.cc); everything else is shared.
if(WIN32)
  message(FATAL_ERROR "the till window program has no Windows realisation yet")
endif()
set(KV_PLATFORM gtk)
pkg_check_modules(TILL_GTK REQUIRED IMPORTED_TARGET webkit2gtk-4.1 gtk+-3.0 x11)
set(KV_PLATFORM_LIBS PkgConfig::TILL_GTK)

# The page archive: rebuilt whenever a page source file changes. The page
# folder is globbed level by level so node_modules and dist stay out.
option(KESTROVA_PAGE_PLACEHOLDER "Embed the placeholder page even when page/ can be built" OFF)
set(KV_PAGE_DIR ${CMAKE_SOURCE_DIR}/page)
file(GLOB kv_page_top CONFIGURE_DEPENDS LIST_DIRECTORIES true ${KV_PAGE_DIR}/*)
set(kv_page_deps "")
foreach(entry ${kv_page_top})
  get_filename_component(name ${entry} NAME)
  if(name MATCHES "^(node_modules|dist|\\..*)$")
    continue()
  endif()
  if(IS_DIRECTORY ${entry})
    file(GLOB_RECURSE sub CONFIGURE_DEPENDS ${entry}/*)
    list(APPEND kv_page_deps ${sub})
  else()
    list(APPEND kv_page_deps ${entry})
  endif()
endforeach()
file(GLOB kv_placeholder CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/placeholder/*)
set(KV_PAGE_ZIP ${CMAKE_CURRENT_BINARY_DIR}/page.zip)
add_custom_command(
  OUTPUT ${KV_PAGE_ZIP}
  COMMAND ${CMAKE_COMMAND} -DPAGE_DIR=${KV_PAGE_DIR}
          -DPLACEHOLDER_DIR=${CMAKE_CURRENT_SOURCE_DIR}/placeholder
          -DPLACEHOLDER=${KESTROVA_PAGE_PLACEHOLDER} -DOUT=${KV_PAGE_ZIP}
          -DDIST=${CMAKE_CURRENT_BINARY_DIR}/page-dist
          -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/page_zip.cmake
  DEPENDS ${kv_page_deps} ${kv_placeholder} ${CMAKE_CURRENT_SOURCE_DIR}/cmake/page_zip.cmake
          ${CMAKE_SOURCE_DIR}/VERSION
  COMMENT "Building and zipping the page"
  USES_TERMINAL)
add_custom_target(kv_page_zip DEPENDS ${KV_PAGE_ZIP})
set_source_files_properties(page_zip.cc PROPERTIES
  OBJECT_DEPENDS ${KV_PAGE_ZIP}
  COMPILE_DEFINITIONS "KESTROVA_PAGE_ZIP=\"${KV_PAGE_ZIP}\"")

add_library(kv_window STATIC window_${KV_PLATFORM}.cc web_view_${KV_PLATFORM}.cc app_loop_${KV_PLATFORM}.cc)
target_link_libraries(kv_window PUBLIC kv_bridge ${KV_PLATFORM_LIBS})

add_executable(Kestrova main.cc page_zip.cc)
add_dependencies(Kestrova kv_page_zip)
target_link_libraries(Kestrova PRIVATE kv_till kv_window)

# The start-up benchmark's yardstick (scripts/bench-till.sh): the same page
# archive in a plain WebKitGTK window with the engine's defaults.
add_executable(bare-view bare_view_gtk.cc page_zip.cc)
add_dependencies(bare-view kv_page_zip)
target_link_libraries(bare-view PRIVATE kv_bridge ${KV_PLATFORM_LIBS})

# The platform's window host and view against a real display (the GTK test
# starts its own Xvfb when none is set). Labelled "window": the sanitizer
# suite skips it.
set(t window_${KV_PLATFORM}_test)
if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${t}.cc)
  add_executable(${t} ${t}.cc)
  target_link_libraries(${t} PRIVATE kv_window GTest::gtest GTest::gtest_main Threads::Threads)
  gtest_discover_tests(${t} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS window)
endif()
