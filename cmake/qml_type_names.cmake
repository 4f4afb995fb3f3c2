# Writes the C++ function qml_module::cppTypeNames(): the names a QML module's
# type information (a .qmltypes file) exports under its URI.
#   cmake -DQMLTYPES=<file> -DURI=<uri> -DOUTPUT=<file.cpp> -P qml_type_names.cmake
cmake_minimum_required(VERSION 3.25)
file(READ ${QMLTYPES} types)
string(REGEX MATCHALL "\"${URI}/[A-Za-z_][A-Za-z0-9_]* " exports "${types}")
set(names)
foreach(export ${exports})
  string(REGEX REPLACE "^\"${URI}/([A-Za-z0-9_]+) $" "\"\\1\"" name "${export}")
  list(APPEND names ${name})
endforeach()
list(REMOVE_DUPLICATES names)
list(SORT names)
list(JOIN names ", " joined)
get_filename_component(source ${QMLTYPES} NAME)
file(WRITE ${OUTPUT} "// Generated from ${source}.
#include \"screens/qml_module.h\"

QList<QByteArray> qml_module::cppTypeNames() { return {${joined}}; }
")
