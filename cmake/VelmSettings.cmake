# One interface target carries the compile settings every Velm target shares.
add_library(velm_settings INTERFACE)
target_compile_features(velm_settings INTERFACE cxx_std_20)
target_compile_definitions(velm_settings INTERFACE
    QT_NO_CAST_FROM_ASCII
    QT_NO_CAST_TO_ASCII
    QT_NO_CAST_FROM_BYTEARRAY
    QT_NO_URL_CAST_FROM_STRING
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
    QT_USE_QSTRINGBUILDER
    QT_STRICT_ITERATORS
    QT_NO_FOREACH
    QT_DISABLE_DEPRECATED_BEFORE=0x060400)
target_compile_options(velm_settings INTERFACE
    -Wall -Wextra -Wpedantic -Wold-style-cast -Wnon-virtual-dtor -Woverloaded-virtual -Wshadow
    $<$<CXX_COMPILER_ID:GNU>:-fcoroutines>)
target_include_directories(velm_settings INTERFACE ${PROJECT_SOURCE_DIR}/src)

if(VELM_FUZZ)
    # Coverage feedback in every library the fuzz targets reach; the targets add the driver.
    # clang 14 cannot emit coroutines with coverage and the function-type check together
    # ("Cannot represent a difference across sections"), so that one check is left out.
    target_compile_options(velm_settings INTERFACE -fsanitize=fuzzer-no-link,address,undefined
                           -fno-sanitize=function -fno-omit-frame-pointer)
    target_link_options(velm_settings INTERFACE -fsanitize=address,undefined)
elseif(VELM_SANITIZE)
    target_compile_options(velm_settings INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer)
    target_link_options(velm_settings INTERFACE -fsanitize=address,undefined)
endif()

# velm_add_library(<layer> LIBS ...): one static library per layer, made of the folder's sources.
function(velm_add_library layer)
    cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
         ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
    add_library(velm_${layer} STATIC ${sources})
    target_link_libraries(velm_${layer} PUBLIC velm_settings ${ARG_LIBS})
endfunction()

# velm_add_test(<name> SOURCES ... LIBS ... [TIMEOUT s] [DBUS] [FATAL_WARNINGS]): one Qt Test
# executable per CTest test. DBUS runs it on a private session bus of its own; FATAL_WARNINGS
# makes any Qt warning (a bad connect, a widget misused, a painter left active) end the test.
function(velm_add_test name)
    cmake_parse_arguments(ARG "DBUS;FATAL_WARNINGS" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 120)
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE velm_settings velm_testsupport Qt6::Test ${ARG_LIBS})
    if(ARG_DBUS)
        find_program(DBUS_RUN_SESSION dbus-run-session REQUIRED)
        add_test(NAME ${name} COMMAND ${DBUS_RUN_SESSION} -- $<TARGET_FILE:${name}>)
    else()
        add_test(NAME ${name} COMMAND ${name})
    endif()
    set(environment ${VELM_TEST_ENVIRONMENT})
    if(ARG_FATAL_WARNINGS)
        list(APPEND environment QT_FATAL_WARNINGS=1)
    endif()
    set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "${environment}"
                                            FIXTURES_REQUIRED secret_canaries)
endfunction()

# Every test's temporary files (and the throw-away homes, kept until the secret canary scan in
# tests/canaries has read them) go below the build tree.
set(VELM_TEST_TEMP ${PROJECT_BINARY_DIR}/test-temp)
# XDG_RUNTIME_DIR: a runtime directory of their own (made by secret_canaries_setup, mode 0700), so
# Qt has nothing to warn about at start-up.
# Sanitizers (a VELM_SANITIZE tree): leak detection stays on and undefined behaviour ends the test
# (by default UBSan only prints and the test passes); there are no suppressions.
set(VELM_TEST_ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_FORCE_STDERR_LOGGING=1"
    "ASAN_OPTIONS=detect_leaks=1;UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1"
    "TMPDIR=${VELM_TEST_TEMP};VELM_KEEP_TEST_HOMES=1;XDG_RUNTIME_DIR=${VELM_TEST_TEMP}/runtime")
