# The program's own test suites that need no Linux, built for Windows and run under Wine, each from
# one folder laid out as the program's deployment is (deploy.sh: only the DLLs, plugins and QML
# modules that deployment ships), on the offscreen platform with the software scene graph.
# Left out, as Linux's: the D-Bus desktop tests (tst_desktopbus, tst_desktopintegration), the
# AT-SPI checks, tst_startupprobe (POSIX clocks and pipes), tst_allocations (glibc's allocator),
# tst_httpdownloadservice (a local nginx, Linux file flags and resource limits), tst_downloadwriter
# (a full disk from a small mount, <sys/mount.h>), tst_commandline,
# tst_hostilestartup, tst_machinemode and tst_feedtool (they start Linux programs), tst_builtinversion
# (compiles a source of another target again) and the monkey (a soak, `make soak`).
# `make windows-test`, which CI runs, builds and runs them (KORVANE_WINDOWS_SUITES).
option(KORVANE_WINDOWS_SUITES "Windows: build and run the program's own test suites under Wine" OFF)
if(KORVANE_WINDOWS_SUITES)
    set(suites_build ${CMAKE_CURRENT_BINARY_DIR}/suites-build)
    set(suites_dir ${CMAKE_CURRENT_BINARY_DIR}/suites)
    set(tests_dir ${PROJECT_SOURCE_DIR}/tests)

    # Wine hands a Windows program no Unix QT_* variable: WINEQT_X arrives as QT_X. The offscreen
    # platform on Windows reads fonts from a folder of files only (Qt's lib/fonts unless named), not
    # the system's: the folder gets the fallback font the Linux runs have from fontconfig, so that
    # texts outside the embedded families measure as they do there (a window would grow otherwise).
    set(suite_environment
        "WINEQT_QPA_PLATFORM=offscreen:configfile=${tests_dir}/support/offscreen-screen.json"
        "WINEQT_QPA_FONTDIR=${suites_dir}/fonts"
        "WINEQT_QUICK_BACKEND=software" "WINEDEBUG=-all")

    set(suite_targets)
    macro(korvane_add_windows_suite name source)
        # WRAPPER: a command that runs the test's own (with-nginx.sh).
        cmake_parse_arguments(SUITE "" "" "LIBRARIES;WRAPPER" ${ARGN})
        qt_add_executable(${name} ${source})
        set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${suites_build})
        target_link_libraries(${name} PRIVATE korvane_test_support Qt6::Test ${SUITE_LIBRARIES})
        korvane_strict_warnings(${name})
        add_test(NAME windows_${name}
            COMMAND ${SUITE_WRAPPER} ${PROJECT_SOURCE_DIR}/scripts/windows/run-qtest.sh ${suites_dir}/${name}.exe)
        set_tests_properties(windows_${name} PROPERTIES
            ENVIRONMENT "${suite_environment}"
            FAIL_REGULAR_EXPRESSION "QWARN|QCRITICAL|QFATAL|QSYSTEM|Unexpected Qt message"
            TIMEOUT 300)
        list(APPEND suite_targets ${name})
    endmacro()

    foreach(suite accessibility assetloader compositeformat converters enuminfo event framecontrols imageproviders
            kitcontrols logsink notificationmanager pathgeometry random relaycommand resourcedictionary
            serviceprovider textline theme timers timespan vectorglyph)
        korvane_add_windows_suite(tst_${suite} ${tests_dir}/kit/tst_${suite}.cpp LIBRARIES korvane_kit)
    endforeach()
    korvane_add_windows_suite(tst_assetpackage ${tests_dir}/kit/tst_assetpackage.cpp LIBRARIES korvane_assetpackage)

    foreach(suite downloadreporter downloadservicebase downloadstatistics embeddedassets enumconverter
            mainviewviewmodel mockdownloadservice viewlocator)
        korvane_add_windows_suite(tst_${suite} ${tests_dir}/client/tst_${suite}.cpp LIBRARIES korvane_client)
    endforeach()
    foreach(suite contentrange downloadfile updatedownloadservice updatefeed version)
        korvane_add_windows_suite(tst_${suite} ${tests_dir}/client/tst_${suite}.cpp LIBRARIES korvane_update)
    endforeach()
    korvane_add_windows_suite(tst_builtinkey ${tests_dir}/client/tst_builtinkey.cpp
        LIBRARIES korvane_update_test_key korvane_update PkgConfig::SODIUM)
    korvane_add_windows_suite(tst_apptheme ${tests_dir}/client/tst_apptheme.cpp LIBRARIES korvane_program)
    korvane_add_windows_suite(tst_rendererchoice ${tests_dir}/client/tst_rendererchoice.cpp LIBRARIES korvane_startup)

    korvane_add_windows_suite(tst_app ${tests_dir}/ui/tst_app.cpp LIBRARIES korvane_client)
    korvane_add_windows_suite(tst_mainview ${tests_dir}/ui/tst_mainview.cpp LIBRARIES korvane_live_program korvane_program)

    # A real download from a local nginx over http and https, through CNG, Schannel and libsodium.
    korvane_add_windows_suite(tst_windowsdownload ${CMAKE_CURRENT_SOURCE_DIR}/tst_windowsdownload.cpp
        LIBRARIES korvane_update PkgConfig::SODIUM WRAPPER ${CMAKE_CURRENT_SOURCE_DIR}/with-nginx.sh)

    # The partial file's checks on Windows, with a file of another user made by the wrapper.
    korvane_add_windows_suite(tst_windowspartialfile ${CMAKE_CURRENT_SOURCE_DIR}/tst_windowspartialfile.cpp
        LIBRARIES korvane_update WRAPPER ${CMAKE_CURRENT_SOURCE_DIR}/with-foreign-file.sh)

    # The task-bar button, on the windows platform (an X display: `make windows-test` runs under xvfb-run).
    korvane_add_windows_suite(tst_windowstaskbar ${CMAKE_CURRENT_SOURCE_DIR}/tst_windowstaskbar.cpp LIBRARIES korvane_client)
    target_include_directories(tst_windowstaskbar PRIVATE ${PROJECT_SOURCE_DIR}/src/client)
    # Per-monitor DPI awareness (v1): Wine 8 refuses v2, which Qt asks for first and warns about.
    set_tests_properties(windows_tst_windowstaskbar PROPERTIES
        ENVIRONMENT "WINEQT_QPA_PLATFORM=windows:dpiawareness=2;WINEDEBUG=-all")

    # The suites' folder: the executables and what the program's deployment would give them, with
    # libsodium for the signature checks.
    find_file(KORVANE_SODIUM_DLL libsodium-23.dll PATH_SUFFIXES bin REQUIRED)
    find_file(KORVANE_FALLBACK_FONT DejaVuSans.ttf PATHS /usr/share/fonts/truetype/dejavu NO_CMAKE_FIND_ROOT_PATH REQUIRED)
    set(suite_files)
    foreach(target IN LISTS suite_targets)
        list(APPEND suite_files $<TARGET_FILE:${target}>)
    endforeach()
    add_custom_target(korvane_windows_suites ALL
        COMMAND ${PROJECT_SOURCE_DIR}/scripts/windows/deploy.sh --no-zip
            --qml ${PROJECT_SOURCE_DIR}/src
            --with ${KORVANE_SODIUM_DLL} --plugin platforms/qoffscreen.dll ${suites_dir} ${QT6_INSTALL_PREFIX} ${suite_files}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${suites_dir}/fonts
        COMMAND ${CMAKE_COMMAND} -E copy_if_different ${KORVANE_FALLBACK_FONT} ${suites_dir}/fonts
        DEPENDS ${suite_targets}
        COMMENT "Laying out the Windows test suites' folder"
        VERBATIM)
endif()

# The deployed program itself under Wine, on an X display of its own, driven by real clicks.
add_test(NAME windows_program_under_wine
    COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/program-under-wine.py ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/KorvaneClient)
set_tests_properties(windows_program_under_wine PROPERTIES TIMEOUT 300 FAIL_REGULAR_EXPRESSION "FAIL:")
