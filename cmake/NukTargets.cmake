# One place that says how a library, a test and a benchmark of the suite are made.

set(NUK_WARNINGS -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)

# Precompiled headers. Most of a unit's compile time goes into parsing the same
# Qt and standard headers, so two headers are precompiled once per build and
# reused by every target: one of Qt Core for the libraries that build without
# widgets, and one adding Sql/Gui/Widgets for everything else. The source files
# still include what they use; the precompiled header only comes first.
set(NUK_PCH_CORE_HEADERS
  <algorithm> <cmath> <functional> <map> <memory> <optional> <string> <utility> <vector>
  <QByteArray> <QCoreApplication> <QDateTime> <QDebug> <QDir> <QElapsedTimer> <QFile>
  <QHash> <QList> <QLocale> <QMap> <QObject> <QPointer> <QRegularExpression> <QSet>
  <QSettings> <QString> <QStringList> <QTextStream> <QTimer> <QVariant>)
set(NUK_PCH_GUI_HEADERS ${NUK_PCH_CORE_HEADERS}
  <QSqlDatabase> <QSqlError> <QSqlQuery> <QSqlRecord>
  <QAbstractItemModel> <QApplication> <QCheckBox> <QClipboard> <QComboBox> <QDialog>
  <QFrame> <QHBoxLayout> <QHeaderView> <QKeyEvent> <QLabel> <QLineEdit> <QMenu>
  <QMessageBox> <QMouseEvent> <QPainter> <QPlainTextEdit> <QPushButton> <QScreen>
  <QScrollBar> <QStyledItemDelegate> <QTableView> <QVBoxLayout> <QWidget>)
# The tests' own: Qt Test and what most tests add to the widgets above.
set(NUK_PCH_TEST_HEADERS ${NUK_PCH_GUI_HEADERS}
  <QTest> <QSignalSpy> <QTemporaryDir> <QToolButton> <QTabWidget> <QProcess> <QListWidget>)

# Clang: each unit names the header alone (-include), and Clang takes the
# precompiled file lying beside it. The compiler cache sees a plain -include
# and finds the precompiled file and its summary (below) by that path, where
# CMake's own -Xclang form hides both from it. The file keeps no time stamps,
# so a header rebuilt with the same text serves the units cached before.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(CMAKE_CXX_COMPILE_OPTIONS_USE_PCH -include <PCH_HEADER>)
  set(NUK_PCH_CREATE_OPTIONS -Xclang -fno-pch-timestamp)
endif()

# The header's own target. GCC uses a precompiled header only where every macro
# defined while building it is defined alike, so it takes the Qt modules'
# include folders but none of their QT_<module>_LIB definitions (which differ
# from target to target and which the headers above never test).
function(nuk_pch_target name)
  cmake_parse_arguments(ARG "" "" "HEADERS;MODULES;DEFINES;OPTIONS" ${ARGN})
  set(src ${CMAKE_BINARY_DIR}/${name}.cpp)
  if(NOT EXISTS ${src})
    file(WRITE ${src} "// The translation unit that builds the precompiled header.\n")
  endif()
  add_library(${name} STATIC ${src})
  set_target_properties(${name} PROPERTIES AUTOMOC OFF POSITION_INDEPENDENT_CODE ON)
  target_compile_options(${name} PRIVATE ${NUK_WARNINGS})
  target_compile_definitions(${name} PRIVATE QT_NO_KEYWORDS QT_USE_QSTRINGBUILDER
                             $<$<NOT:$<CONFIG:Debug>>:QT_NO_DEBUG>)
  foreach(module IN LISTS ARG_MODULES)
    target_include_directories(${name} SYSTEM PRIVATE
      $<TARGET_PROPERTY:Qt6::${module},INTERFACE_INCLUDE_DIRECTORIES>)
  endforeach()
  target_compile_definitions(${name} PRIVATE ${ARG_DEFINES})
  target_compile_options(${name} PRIVATE ${NUK_PCH_CREATE_OPTIONS} ${ARG_OPTIONS})
  target_precompile_headers(${name} PRIVATE ${ARG_HEADERS})
  # The compiler does not write the same header twice byte for byte, so the compiler
  # cache is given this summary of what the header is made from instead
  # (CCACHE_PCH_EXTSUM): otherwise a fresh checkout would miss every unit.
  string(SHA256 sum "${CMAKE_CXX_COMPILER} ${CMAKE_CXX_COMPILER_VERSION} ${NUK_QT_PACKAGE}
${CMAKE_BUILD_TYPE} ${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${NUK_BUILD_TYPE_UPPER}} ${NUK_WARNINGS}
${ARG_MODULES} ${ARG_HEADERS} ${ARG_DEFINES} ${ARG_OPTIONS}")
  set(sumFile ${CMAKE_BINARY_DIR}/CMakeFiles/${name}.dir/cmake_pch.hxx${CMAKE_PCH_EXTENSION}.sum)
  set(old "")
  if(EXISTS ${sumFile})
    file(READ ${sumFile} old)
  endif()
  if(NOT old STREQUAL sum)
    file(WRITE ${sumFile} ${sum})
  endif()
endfunction()
string(TOUPPER "${CMAKE_BUILD_TYPE}" NUK_BUILD_TYPE_UPPER)
# The Qt package's own version, patch level included: its headers are what
# the precompiled header holds.
execute_process(COMMAND dpkg-query -W "-f=\${Package}=\${Version}" qt6-base-dev
                OUTPUT_VARIABLE NUK_QT_PACKAGE ERROR_QUIET)
if(NOT NUK_QT_PACKAGE)
  set(NUK_QT_PACKAGE "Qt ${Qt6_VERSION}")
endif()
nuk_pch_target(nuk_pch_core HEADERS ${NUK_PCH_CORE_HEADERS} MODULES Core)
nuk_pch_target(nuk_pch_gui HEADERS ${NUK_PCH_GUI_HEADERS} MODULES Core Sql Gui Widgets)
# Clang: tests have a header of their own with Qt Test, and are built without
# optimisation: the code they test is the libraries', built as shipped, while
# optimising the tests' own long functions took as long as parsing them. Qt
# Test picks its widget helpers and its application class by these two
# definitions, which every test has. GCC refuses a header that Qt Test's
# per-folder QT_TESTCASE_BUILDDIR does not match, so under GCC tests keep the
# widgets header and the build's optimisation.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(NUK_TEST_PCH nuk_pch_test)
  set(NUK_TEST_OPTIONS -O0)
  nuk_pch_target(nuk_pch_test HEADERS ${NUK_PCH_TEST_HEADERS} MODULES Core Sql Gui Widgets Test
                 DEFINES QT_GUI_LIB QT_WIDGETS_LIB OPTIONS ${NUK_TEST_OPTIONS})
else()
  set(NUK_TEST_PCH nuk_pch_gui)
  set(NUK_TEST_OPTIONS)
endif()

# nuk_use_pch(<target> [<libs linked>...]): the widget-free header for a target
# that links only widget-free libraries, the full one otherwise.
set(NUK_WIDGET_FREE_LIBS Qt6::Core Qt6::Sql nuk_platform_base nuk_platform_db)
function(nuk_use_pch target)
  set(kind core)
  foreach(lib IN LISTS ARGN)
    if(NOT lib IN_LIST NUK_WIDGET_FREE_LIBS AND (lib MATCHES "^Qt6::" OR lib MATCHES "^nuk_"))
      set(kind gui)
    endif()
  endforeach()
  target_precompile_headers(${target} REUSE_FROM nuk_pch_${kind})
  # The header is read before the target's own includes, so it needs the
  # folders of every module it names, also where the target links fewer.
  set(modules Core)
  if(kind STREQUAL gui)
    list(APPEND modules Sql Gui Widgets)
  endif()
  foreach(module IN LISTS modules)
    target_include_directories(${target} SYSTEM PRIVATE
      $<TARGET_PROPERTY:Qt6::${module},INTERFACE_INCLUDE_DIRECTORIES>)
  endforeach()
endfunction()

# nuk_library(<target> [UNITY] SOURCES ... LIBS ...)
# UNITY: the large libraries compile their sources eight to a unit, which
# parses their shared headers once per eight sources (a quarter less time on a
# small machine). A source whose file-local names clash with another's is
# marked SKIP_UNITY_BUILD_INCLUSION in its folder's CMakeLists.txt.
function(nuk_library target)
  cmake_parse_arguments(ARG "UNITY" "" "SOURCES;LIBS" ${ARGN})
  add_library(${target} STATIC ${ARG_SOURCES})
  if(ARG_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  endif()
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${target} PRIVATE ${NUK_WARNINGS})
  target_compile_definitions(${target} PUBLIC QT_NO_KEYWORDS QT_USE_QSTRINGBUILDER)
  target_link_libraries(${target} PUBLIC ${ARG_LIBS})
  nuk_use_pch(${target} ${ARG_LIBS})
endfunction()

# Tests define their QObject classes in their own source and include its moc
# output ("tst_X.moc"). moc runs on that source alone, without the include
# folders: following every Qt header took it about two seconds a test, a third
# of a clean build on a small machine, to produce the same text. It also spares
# each test the compiled unit that automatic moc adds to every target.
function(nuk_moc_own_sources target)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_moc)
  set_target_properties(${target} PROPERTIES AUTOMOC OFF)
  target_include_directories(${target} PRIVATE ${dir})
  foreach(src IN LISTS ARGN)
    get_filename_component(abs ${src} ABSOLUTE)
    if(abs MATCHES "\\.cpp$")
      get_filename_component(stem ${abs} NAME_WE)
      # Ninja makes an output's folder by itself; Makefiles do not.
      add_custom_command(OUTPUT ${dir}/${stem}.moc
        COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
        COMMAND Qt6::moc --no-notes -o ${dir}/${stem}.moc ${abs}
        DEPENDS ${abs} Qt6::moc
        COMMENT "moc ${stem}.cpp"
        VERBATIM)
      target_sources(${target} PRIVATE ${dir}/${stem}.moc)
      set_source_files_properties(${dir}/${stem}.moc PROPERTIES HEADER_FILE_ONLY ON)
    endif()
  endforeach()
endfunction()

# nuk_test(<name> SOURCES ... LIBS ... [DB] [GUI])
# One executable and one CTest test per test file. DB tests need the test
# cluster fixture; every test runs offscreen.
function(nuk_test name)
  cmake_parse_arguments(ARG "DB;GUI" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${NUK_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} nuk_testsupport nuk_testmodalwatch Qt6::Test)
  target_compile_options(${name} PRIVATE ${NUK_TEST_OPTIONS})
  target_precompile_headers(${name} REUSE_FROM ${NUK_TEST_PCH})
  foreach(module IN ITEMS Core Sql Gui Widgets Test)
    target_include_directories(${name} SYSTEM PRIVATE
      $<TARGET_PROPERTY:Qt6::${module},INTERFACE_INCLUDE_DIRECTORIES>)
  endforeach()
  nuk_moc_own_sources(${name} ${ARG_SOURCES})
  add_test(NAME ${name} COMMAND ${name})
  # Each test has a home and a private runtime folder of its own; Qt falls
  # back to the shared temporary folder when the runtime folder is missing.
  # A temporary folder of its own too: the programs' session folders live
  # there, and two tests running at once must not find each other's open.
  set(run ${CMAKE_BINARY_DIR}/test-home/${name}/run)
  set(tmp ${CMAKE_BINARY_DIR}/test-home/${name}/tmp)
  file(MAKE_DIRECTORY ${run} ${tmp})
  file(CHMOD ${run} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  set(env "QT_QPA_PLATFORM=offscreen;NUK_TEST_PG=${NUK_TEST_PG_DIR};NUK_TEST_OUT=${CMAKE_BINARY_DIR}/test-output;HOME=${CMAKE_BINARY_DIR}/test-home/${name};XDG_RUNTIME_DIR=${run};TMPDIR=${tmp}")
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 600)
  if(ARG_DB)
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED nuk_pg)
  endif()
  # The long tests start first (tests/TestCosts.cmake), also in a build that
  # has not run them yet: started last, one of them alone draws out the run.
  if(DEFINED NUK_TEST_COST_${name})
    set_tests_properties(${name} PROPERTIES COST ${NUK_TEST_COST_${name}})
  endif()
endfunction()

# nuk_bench(<name> SOURCES ... LIBS ...)
function(nuk_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} nuk_testsupport benchmark::benchmark)
  nuk_use_pch(${name} nuk_testsupport)
  nuk_moc_own_sources(${name} ${ARG_SOURCES})
endfunction()
