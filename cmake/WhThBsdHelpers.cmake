# Tests whose databases come from tests/host/HostTestDb: with WHTHBSD_TEST_PG_URL set they
# build them on that PostgreSQL server instead (ctest -L postgresql, as .ci/run does).
set(WHTHBSD_SERVER_TESTS
    tst_pgdb tst_pgsession tst_billservices tst_hostcoordinator tst_hostsql tst_billentry tst_entryscan tst_billconfirm
    tst_billsearch tst_detailquerysql tst_embedding tst_hostwindow tst_templatestore
    tst_lookup_sql tst_lookup_list tst_lookup_engine tst_querybytes tst_demodata
    tst_servicefaults tst_recordsetparts tst_querystream)

# whthbsd_add_test(<name> SOURCES <files...> LIBS <targets...> [TIMEOUT <s>] [GUILESS])
# Registers a Qt Test executable that runs headless with a fixed locale and its own
# writable configuration folder.
function(whthbsd_add_test name)
    cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 300)
    endif()
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE Qt6::Test ${T_LIBS})
    target_include_directories(${name} PRIVATE ${WHTHBSD_ROOT}/tests/support)
    add_test(NAME ${name} COMMAND ${name})
    set(cfg ${CMAKE_CURRENT_BINARY_DIR}/${name}.cfg)
    file(MAKE_DIRECTORY ${cfg})
    set_tests_properties(${name} PROPERTIES
        TIMEOUT ${T_TIMEOUT}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LANG=C.UTF-8;LC_ALL=C.UTF-8;XDG_RUNTIME_DIR=${CMAKE_CURRENT_BINARY_DIR};QUILMAR_CONFIG_DIR=${cfg};WHTHBSD_MODULE=$<TARGET_FILE:DllWhThBsd>")
    if(name IN_LIST WHTHBSD_SERVER_TESTS)
        set_tests_properties(${name} PROPERTIES LABELS postgresql)
    endif()
endfunction()
