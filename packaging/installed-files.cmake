# What `make install` laid out under a prefix, and `make uninstall`, which
# removes it again:
#   cmake -DKV_ACTION=record -DKV_MANIFEST=FILE -DKV_PREFIX=DIR [-DKV_DESTDIR=DIR] -P installed-files.cmake
#   cmake -DKV_ACTION=remove -DKV_PREFIX=DIR [-DKV_DESTDIR=DIR] -P installed-files.cmake
# The record (every installed file, relative to the prefix) is kept in the
# program's own folder under the prefix, so that removing needs neither the
# build folder nor the install that made it; the package has none of it, as
# dpkg keeps its own.
cmake_minimum_required(VERSION 3.25)
set(kv_root "${KV_DESTDIR}${KV_PREFIX}")
set(kv_record "lib/kestrovane/installed-files")

if(KV_ACTION STREQUAL "record")
  file(STRINGS "${KV_MANIFEST}" kv_installed)
  set(kv_text "")
  foreach(kv_file IN LISTS kv_installed)
    file(RELATIVE_PATH kv_relative "${KV_PREFIX}" "${kv_file}")
    string(APPEND kv_text "${kv_relative}\n")
  endforeach()
  string(APPEND kv_text "${kv_record}\n")
  file(WRITE "${kv_root}/${kv_record}" "${kv_text}")
  return()
endif()

if(NOT KV_ACTION STREQUAL "remove")
  message(FATAL_ERROR "KV_ACTION is record or remove")
endif()
if(NOT EXISTS "${kv_root}/${kv_record}")
  message(FATAL_ERROR "Kestrovane was not installed here by make install: ${kv_root}/${kv_record} is missing")
endif()
file(STRINGS "${kv_root}/${kv_record}" kv_installed)
set(kv_folders "")
foreach(kv_relative IN LISTS kv_installed)
  # Only what lies below the prefix, however the record reads.
  if(IS_ABSOLUTE "${kv_relative}" OR kv_relative MATCHES "(^|/)\\.\\.(/|$)")
    message(WARNING "Left alone, not below ${kv_root}: ${kv_relative}")
    continue()
  endif()
  if(IS_SYMLINK "${kv_root}/${kv_relative}" OR EXISTS "${kv_root}/${kv_relative}")
    message(STATUS "Removing: ${kv_root}/${kv_relative}")
    file(REMOVE "${kv_root}/${kv_relative}")
  endif()
  get_filename_component(kv_folder "${kv_relative}" DIRECTORY)
  list(APPEND kv_folders "${kv_folder}")
endforeach()

# The menu's cache for the folder that held the entry: made again from the
# entries that are left, or removed with the last of them. (An install in
# place made it; a staged one leaves it to the machine it goes to.)
set(kv_applications "${kv_root}/share/applications")
if(KV_DESTDIR STREQUAL "" AND EXISTS "${kv_applications}/mimeinfo.cache")
  file(GLOB_RECURSE kv_entries "${kv_applications}/*.desktop")
  find_program(KV_UPDATE_DESKTOP_DATABASE update-desktop-database)
  if(NOT kv_entries)
    file(REMOVE "${kv_applications}/mimeinfo.cache")
  elseif(KV_UPDATE_DESKTOP_DATABASE)
    execute_process(COMMAND "${KV_UPDATE_DESKTOP_DATABASE}" "${kv_applications}")
  endif()
endif()

# The folders that are left empty go too, up to the prefix's own bin/,
# lib/ and share/ (and share/man/), which stay.
list(REMOVE_DUPLICATES kv_folders)
foreach(kv_folder IN LISTS kv_folders)
  while(kv_folder MATCHES "/" AND NOT kv_folder STREQUAL "share/man")
    file(GLOB kv_left "${kv_root}/${kv_folder}/*" "${kv_root}/${kv_folder}/.*")
    if(kv_left OR NOT IS_DIRECTORY "${kv_root}/${kv_folder}")
      break()
    endif()
    file(REMOVE_RECURSE "${kv_root}/${kv_folder}")
    get_filename_component(kv_folder "${kv_folder}" DIRECTORY)
  endwhile()
endforeach()
