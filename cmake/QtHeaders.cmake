# Qt's headers are most of what the compiler reads for the program's own
# sources too. They are precompiled once for the libraries on Qt Core and once
# for those on Qt Widgets, each in a program that links just that module (so
# that both agree on every macro the headers look at), and every library of
# that kind reuses them: zepa_qt_headers(target CORE|WIDGETS). A library whose
# packages define macros of their own for every source (SDL's _REENTRANT)
# cannot take those; it precompiles the Core headers for itself (OWN_CORE).
set(ZEPA_CORE_PCH_HEADERS <QByteArray> <QDir> <QFile> <QList> <QObject> <QString> <QStringList> <QTimer>)
# The empty program that hosts a set of precompiled headers; the tests' sets
# use it too.
set(ZEPA_PCH_HOST ${CMAKE_BINARY_DIR}/zepa_pch_host.cpp)
file(WRITE ${ZEPA_PCH_HOST} "int main() { return 0; }\n")
add_executable(zepa_corepch EXCLUDE_FROM_ALL ${ZEPA_PCH_HOST})
target_link_libraries(zepa_corepch PRIVATE Qt6::Core)
target_precompile_headers(zepa_corepch PRIVATE ${ZEPA_CORE_PCH_HEADERS})
add_executable(zepa_widgetspch EXCLUDE_FROM_ALL ${ZEPA_PCH_HOST})
target_link_libraries(zepa_widgetspch PRIVATE Qt6::Widgets)
target_precompile_headers(zepa_widgetspch PRIVATE ${ZEPA_CORE_PCH_HEADERS} <QApplication> <QWidget>)

function(zepa_qt_headers target kind)
  if(kind STREQUAL "CORE")
    target_precompile_headers(${target} REUSE_FROM zepa_corepch)
  elseif(kind STREQUAL "WIDGETS")
    target_precompile_headers(${target} REUSE_FROM zepa_widgetspch)
  elseif(kind STREQUAL "OWN_CORE")
    target_precompile_headers(${target} PRIVATE ${ZEPA_CORE_PCH_HEADERS})
  else()
    message(FATAL_ERROR "zepa_qt_headers: CORE, OWN_CORE or WIDGETS, not ${kind}")
  endif()
endfunction()
