# tavri_test(<name> LABEL <label> SOURCES <files...> [LIBS <libs...>] [ENV <VAR=value...>] [WRAPPER <cmd...>])
# Builds one Qt Test executable linked to the core library and registers it with CTest,
# under the offscreen platform and the software scene graph so it runs without a display.
# Exit code 77 means the test could not run here (see tests/support/test_skip.h).
function(tavri_test name)
    cmake_parse_arguments(T "" "LABEL;TIMEOUT" "SOURCES;LIBS;ENV;WRAPPER" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE tavri_core tavri_test_support Qt6::Test ${T_LIBS})
    add_test(NAME ${name} COMMAND ${T_WRAPPER} $<TARGET_FILE:${name}>)
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 120)
    endif()
    set_tests_properties(${name} PROPERTIES
        LABELS "${T_LABEL}"
        TIMEOUT ${T_TIMEOUT}
        SKIP_RETURN_CODE 77
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QUICK_BACKEND=software;TAVRI_SOURCE_DIR=${PROJECT_SOURCE_DIR};${T_ENV}")
endfunction()
