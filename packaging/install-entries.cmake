# Run by the install step: the desktop entries, written for the prefix that is
# installed to, since they name the program. A prefix whose bin/ every
# session has on its PATH (/usr, /usr/local) gets the program's name, as a
# packaged program's entries do; any other (PREFIX=~/.local) its full path,
# since a session without it on PATH would hide the entries.
#
# In: KV_DESKTOP_EXEC (packaging/desktop_exec.cpp), KV_ENTRIES (pairs of a
# configured template and the folder below the prefix that takes it, under
# the template's name without ".in").
cmake_policy(VERSION 3.25)
get_filename_component(kv_prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
if(kv_prefix STREQUAL "/usr" OR kv_prefix STREQUAL "/usr/local")
  set(kv_program Kestrovane)
else()
  execute_process(COMMAND "${KV_DESKTOP_EXEC}" "${kv_prefix}/bin/Kestrovane"
    OUTPUT_VARIABLE kv_program COMMAND_ERROR_IS_FATAL ANY)
endif()
while(KV_ENTRIES)
  list(POP_FRONT KV_ENTRIES kv_template kv_folder)
  file(READ "${kv_template}" kv_text)
  string(REPLACE "@KV_EXEC_PROGRAM@" "${kv_program}" kv_text "${kv_text}")
  get_filename_component(kv_name "${kv_template}" NAME)
  string(REGEX REPLACE "\\.in$" "" kv_name "${kv_name}")
  set(kv_file "${CMAKE_INSTALL_PREFIX}/${kv_folder}/${kv_name}")
  message(STATUS "Installing: $ENV{DESTDIR}${kv_file}")
  file(WRITE "$ENV{DESTDIR}${kv_file}" "${kv_text}")
  file(CHMOD "$ENV{DESTDIR}${kv_file}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${kv_file}")
endwhile()
