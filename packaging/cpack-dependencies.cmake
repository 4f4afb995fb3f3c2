# Read by cpack as it starts: the package's dependencies on the libraries that
# its programs link, from dpkg-shlibdeps, ahead of those it loads at run time.
# In: KV_BINARIES (the built programs and libraries), KV_PRIVATE_LIBRARIES
# (the folder of those of its own that the others link), KV_WORK_FOLDER.
if(NOT KV_SHARED_LIBRARY_DEPENDS)
  set(kv_folder "${KV_WORK_FOLDER}")
  # dpkg-shlibdeps wants a source package around it.
  file(MAKE_DIRECTORY "${kv_folder}/debian")
  file(WRITE "${kv_folder}/debian/control" "")
  execute_process(COMMAND dpkg-shlibdeps -O --ignore-missing-info "-l${KV_PRIVATE_LIBRARIES}" ${KV_BINARIES}
    WORKING_DIRECTORY "${kv_folder}" OUTPUT_VARIABLE kv_output COMMAND_ERROR_IS_FATAL ANY)
  # "shlibs:Depends=libc6 (>= 2.34), libqt6core6 (>= 6.4.0), ..."
  string(REGEX REPLACE "^shlibs:Depends=([^\n]*).*" "\\1" KV_SHARED_LIBRARY_DEPENDS "${kv_output}")
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${KV_SHARED_LIBRARY_DEPENDS}, ${CPACK_DEBIAN_PACKAGE_DEPENDS}")
endif()
