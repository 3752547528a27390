# Installs the build into a temporary DESTDIR and checks what lands there, then runs the
# installed veltrane-cli. Run by ctest as packaging.install.
file(REMOVE_RECURSE ${WORK_DIR})
set(root ${WORK_DIR}/root)
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${root} ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix /usr
  RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${status}")
endif()

set(expected
  bin/veltrane-cli
  share/applications/${APP_ID}.desktop
  share/icons/hicolor/scalable/apps/${APP_ID}.svg
  share/metainfo/${APP_ID}.metainfo.xml
  share/man/man1/veltrane.1.gz
  share/man/man1/veltrane-cli.1.gz
  share/doc/veltrane/copyright
  share/doc/veltrane/changelog.gz)
if(WITH_GUI)
  list(APPEND expected bin/veltrane)
endif()
if(WITH_PNG)
  list(APPEND expected share/icons/hicolor/256x256/apps/${APP_ID}.png)
endif()
if(WITH_PYTHON)
  # Debian's Python looks for its own packages under /usr in lib/python3/dist-packages.
  list(APPEND expected lib/python3/dist-packages/veltrane/__init__.py
    lib/python3/dist-packages/veltrane/__init__.pyi lib/python3/dist-packages/veltrane/py.typed)
  file(GLOB module ${root}/usr/lib/python3/dist-packages/veltrane/_core.*.so)
  if(NOT module)
    message(FATAL_ERROR "not installed: lib/python3/dist-packages/veltrane/_core.*.so")
  endif()
endif()
foreach(path IN LISTS expected)
  if(NOT EXISTS ${root}/usr/${path})
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endforeach()

set(output ${WORK_DIR}/example.txt)
execute_process(COMMAND ${root}/usr/bin/veltrane-cli example
  OUTPUT_FILE ${output} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "installed veltrane-cli example failed: ${status}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${output} ${EXPECTED}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "installed veltrane-cli example differs from ${EXPECTED}")
endif()
if(WITH_PYTHON)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env PYTHONPATH=${root}/usr/lib/python3/dist-packages
      ${PYTHON} -c "import veltrane; r = veltrane.sweep(veltrane.example()); assert r.n[0] > 0"
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the installed Python module does not sweep the example: ${status}")
  endif()
endif()
file(REMOVE_RECURSE ${WORK_DIR})
message(STATUS "install holds every file; the installed veltrane-cli writes the example")
