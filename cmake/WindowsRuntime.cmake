# The DLLs a Windows build of ours runs with, besides its own: the given Qt modules, HarfBuzz (Qt is
# built against it), the MinGW runtime, and the platform plugins (windows and offscreen).
function(korvane_windows_runtime_files out_dlls out_platform_plugins)
    set(dlls)
    foreach(module IN LISTS ARGN)
        list(APPEND dlls $<TARGET_FILE:${module}>)
    endforeach()
    find_file(KORVANE_HARFBUZZ_DLL harfbuzz.dll PATH_SUFFIXES bin REQUIRED)
    list(APPEND dlls ${KORVANE_HARFBUZZ_DLL})
    foreach(name libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
        execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${name}
            OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
        get_filename_component(path ${path} REALPATH)
        if(NOT EXISTS ${path})
            message(FATAL_ERROR "MinGW runtime ${name} not found")
        endif()
        list(APPEND dlls ${path})
    endforeach()
    set(${out_dlls} ${dlls} PARENT_SCOPE)
    set(${out_platform_plugins} $<TARGET_FILE:Qt6::QWindowsIntegrationPlugin>
        $<TARGET_FILE:Qt6::QOffscreenIntegrationPlugin> PARENT_SCOPE)
endfunction()
