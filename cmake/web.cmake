# The program for the browser: build-web/page/ holds the page as it is served (the
# page, its script and style, the icon, the module and its JavaScript), with relative
# paths only, so that any folder of any static web server can serve it.
set(KELVANE_PAGE_DIR ${CMAKE_BINARY_DIR}/page)
set_target_properties(kelvane PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KELVANE_PAGE_DIR} SUFFIX .js)
target_link_options(kelvane PRIVATE
  # 'q' ends the program through exit: the exit handlers run and the page is told the
  # status (Module.onExit).
  "SHELL:-s EXIT_RUNTIME=1"
  "SHELL:-s ENVIRONMENT=web"
  # The GL layer's buffers for a frame grow with what it draws.
  "SHELL:-s ALLOW_MEMORY_GROWTH=1"
  # The page's script names the canvas and the callbacks before the module starts.
  "SHELL:-s MIN_WEBGL_VERSION=1" "SHELL:-s MAX_WEBGL_VERSION=1")

set(kelvane_page_files
  ${PROJECT_SOURCE_DIR}/web/page/index.html
  ${PROJECT_SOURCE_DIR}/web/page/kelvane-page.js
  ${PROJECT_SOURCE_DIR}/web/page/kelvane-page.css)
set(kelvane_page_copies "")
foreach(file IN LISTS kelvane_page_files)
  get_filename_component(name ${file} NAME)
  add_custom_command(OUTPUT ${KELVANE_PAGE_DIR}/${name}
    COMMAND ${CMAKE_COMMAND} -E copy ${file} ${KELVANE_PAGE_DIR}/${name}
    DEPENDS ${file} VERBATIM)
  list(APPEND kelvane_page_copies ${KELVANE_PAGE_DIR}/${name})
endforeach()
add_custom_command(OUTPUT ${KELVANE_PAGE_DIR}/kelvane.svg
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/dist/org.kelvane.Kelvane.svg ${KELVANE_PAGE_DIR}/kelvane.svg
  DEPENDS ${PROJECT_SOURCE_DIR}/dist/org.kelvane.Kelvane.svg VERBATIM)
add_custom_target(kelvane_page ALL DEPENDS ${kelvane_page_copies} ${KELVANE_PAGE_DIR}/kelvane.svg)
