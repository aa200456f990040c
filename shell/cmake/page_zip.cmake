# cmake -DPAGE_DIR=... -DPLACEHOLDER_DIR=... -DOUT=page.zip -DDIST=dir [-DPLACEHOLDER=ON] -P page_zip.cmake
# Builds the shop application (page/, adapter "bridge") into DIST, a folder
# of the till's build (so a page developer's own build in page/dist, with
# another adapter, never ends up in the till), and zips it into OUT, the
# archive the till carries. With PLACEHOLDER on, the small placeholder page
# is zipped instead.
if(NOT PLACEHOLDER)
  if(NOT EXISTS "${PAGE_DIR}/node_modules")
    set(install_cmd npm ci --no-audit --no-fund)
    message(STATUS "page: ${install_cmd}")
    execute_process(COMMAND ${install_cmd} WORKING_DIRECTORY "${PAGE_DIR}"
                    RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "page: installing its packages failed (${rc})")
    endif()
  endif()
  message(STATUS "page: npm run build (VITE_ADAPTER=bridge)")
  execute_process(COMMAND ${CMAKE_COMMAND} -E env VITE_ADAPTER=bridge
                          npm run build -- --outDir "${DIST}" --emptyOutDir
                  WORKING_DIRECTORY "${PAGE_DIR}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "page: npm run build failed (${rc}); configure with -DKESTROVA_PAGE_PLACEHOLDER=ON to embed the placeholder page instead")
  endif()
  set(src "${DIST}")
else()
  set(src "${PLACEHOLDER_DIR}")
endif()
if(NOT EXISTS "${src}")
  message(FATAL_ERROR "page: ${src} does not exist")
endif()
file(REMOVE "${OUT}.tmp")
execute_process(COMMAND zip -r -X -q "${OUT}.tmp" . WORKING_DIRECTORY "${src}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "page: zip failed (${rc})")
endif()
file(RENAME "${OUT}.tmp" "${OUT}")
