# Tests whose databases come from tests/host/HostTestDb: with WHTHBSD_TEST_PG_URL set they
# build them on that PostgreSQL server instead (ctest -L postgresql, as .ci/run does).
set(WHTHBSD_SERVER_TESTS
    tst_pgdb tst_pgsession tst_billservices tst_hostcoordinator tst_hostsql tst_namesearch tst_billentry tst_entryscan tst_billconfirm
    tst_billsearch tst_grouping tst_detailquerysql tst_embedding tst_hostwindow tst_templatestore
    tst_lookup_sql tst_lookup_list tst_lookup_engine tst_querybytes tst_demodata
    tst_servicefaults tst_recordsetparts tst_querystream tst_billvalues tst_hosthistory
    tst_moneycolumns tst_signon tst_signedon tst_signondialog
    tst_standbyreader)

# Tests that need a primary and its synchronous standby (scripts/pg-failover-rig.sh, its folder
# in WHTHBSD_TEST_PG_RIG; ctest -L failover, as .ci/run does). They share the rig, and the
# failover tests fail it over and back, so one at a time.
set(WHTHBSD_RIG_TESTS tst_pgdb tst_failover tst_standbyreader)

# Tests that print for real, on a CUPS queue of their own (scripts/cups-test-server.sh) that
# ctest starts for them and stops after; one at a time, so each finds its own printout.
set(WHTHBSD_PRINT_TESTS
    tst_billentry tst_billtemplatedesign tst_billsearch tst_grouping tst_reportprint)

# whthbsd_add_test(<name> SOURCES <files...> LIBS <targets...> [TIMEOUT <s>] [GUILESS])
# Registers a Qt Test executable that runs headless with a fixed locale and its own
# writable configuration folder. CUPS_SERVER points every test at a server of the build
# tree, so none reaches a printer of the machine it runs on: the printing tests at the test
# printer, the others at none.
function(whthbsd_add_test name)
    cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 300)
    endif()
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE Qt6::Test ${T_LIBS})
    target_include_directories(${name} PRIVATE ${WHTHBSD_ROOT}/tests/support)
    add_test(NAME ${name} COMMAND ${name})
    whthbsd_test_printer()
    set(cfg ${CMAKE_CURRENT_BINARY_DIR}/${name}.cfg)
    file(MAKE_DIRECTORY ${cfg})
    set_tests_properties(${name} PROPERTIES
        TIMEOUT ${T_TIMEOUT}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LANG=C.UTF-8;LC_ALL=C.UTF-8;XDG_RUNTIME_DIR=${CMAKE_CURRENT_BINARY_DIR};QUILMAR_CONFIG_DIR=${cfg};WHTHBSD_MODULE=$<TARGET_FILE:DllWhThBsd>;CUPS_SERVER=${WHTHBSD_PRINTER_DIR}/none.sock")
    if(name IN_LIST WHTHBSD_SERVER_TESTS)
        set_tests_properties(${name} PROPERTIES LABELS postgresql)
    else()
        # A server URL left in the shell is for the server tests alone: the others check
        # SQLite's own files and locks, and on a server they fail or wait for a WAL file.
        set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT "WHTHBSD_TEST_PG_URL=")
    endif()
    if(name IN_LIST WHTHBSD_RIG_TESTS)
        set_property(TEST ${name} APPEND PROPERTY LABELS failover)
        set_property(TEST ${name} APPEND PROPERTY RESOURCE_LOCK failover_rig)
    endif()
    if(name IN_LIST WHTHBSD_PRINT_TESTS)
        set_tests_properties(${name} PROPERTIES
            FIXTURES_REQUIRED test_printer RESOURCE_LOCK test_printer)
        set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT
            "CUPS_SERVER=${WHTHBSD_PRINTER_DIR}/cups.sock;WHTHBSD_TEST_PRINT_OUT=${WHTHBSD_PRINTER_DIR}/out")
    endif()
endfunction()

# The test printer's start and stop, made once per build tree. Without root the start is
# skipped (cups-pdf runs only as root) and the printing tests skip what they cannot check.
set(WHTHBSD_PRINTER_DIR ${CMAKE_BINARY_DIR}/test-printer)
function(whthbsd_test_printer)
    get_property(done GLOBAL PROPERTY WHTHBSD_TEST_PRINTER_MADE)
    if(done)
        return()
    endif()
    set_property(GLOBAL PROPERTY WHTHBSD_TEST_PRINTER_MADE TRUE)
    add_test(NAME test_printer_start
        COMMAND bash ${WHTHBSD_ROOT}/scripts/cups-test-server.sh start ${WHTHBSD_PRINTER_DIR})
    add_test(NAME test_printer_stop
        COMMAND bash ${WHTHBSD_ROOT}/scripts/cups-test-server.sh stop ${WHTHBSD_PRINTER_DIR})
    set_tests_properties(test_printer_start PROPERTIES
        FIXTURES_SETUP test_printer SKIP_RETURN_CODE 77)
    set_tests_properties(test_printer_stop PROPERTIES FIXTURES_CLEANUP test_printer)
endfunction()
