# Small helpers shared by every folder of the tree.

# The installed layout (GNUInstallDirs): the programs in bin/, the local services they start
# in libexec/ombrel/, the services' models and sample data in share/ombrel/. Each program and
# service finds the files it needs relative to its own folder, so an installed tree works
# wherever its prefix is; these relative paths are compiled in.
set(OMBREL_INSTALL_SERVICEDIR ${CMAKE_INSTALL_LIBEXECDIR}/ombrel)
set(OMBREL_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/ombrel)
file(RELATIVE_PATH OMBREL_SERVICES_FROM_PROGRAMS
    ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBEXECDIR}/ombrel)
file(RELATIVE_PATH OMBREL_DATA_FROM_SERVICES
    ${CMAKE_INSTALL_FULL_LIBEXECDIR}/ombrel ${CMAKE_INSTALL_FULL_DATADIR}/ombrel)

# Every test is named tst_<subject>, after its file tst_<subject>.cpp (or .qml), and carries
# labels that say what it needs:
#   unit     in-process and quick; built together by the target unit_tests, so the quick loop is
#            cmake --build build --target unit_tests && ctest --test-dir build -L unit
#   program  starts a real program or service executable
#   slow     takes more than a few seconds
add_custom_target(unit_tests)

# The runtime folder of every test and of the programs it starts (where a program leaves its
# bridge's secret), apart from the user's own session.
set(OMBREL_TEST_RUNTIME_DIR ${CMAKE_BINARY_DIR}/test-runtime)
file(MAKE_DIRECTORY ${OMBREL_TEST_RUNTIME_DIR})
file(CHMOD ${OMBREL_TEST_RUNTIME_DIR} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

# ombrel_register_test(<name> LABELS <labels...> [LOCKS <resources...>] [TIMEOUT <seconds>]
#                      [ENVIRONMENT <VAR=value...>])
# Registers the executable <name> with CTest. Tests run headless; LOCKS names the fixed ports a
# test opens so that CTest never runs two of them at once.
function(ombrel_register_test name)
    cmake_parse_arguments(T "" "TIMEOUT" "LABELS;LOCKS;ENVIRONMENT" ${ARGN})
    if(NOT T_LABELS)
        message(FATAL_ERROR "test ${name} has no label (unit, program or slow)")
    endif()
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 120)
    endif()
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES
        LABELS "${T_LABELS}"
        TIMEOUT ${T_TIMEOUT}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QUICK_BACKEND=software;LC_ALL=C.UTF-8;XDG_RUNTIME_DIR=${OMBREL_TEST_RUNTIME_DIR};${T_ENVIRONMENT}")
    if(T_LOCKS)
        set_tests_properties(${name} PROPERTIES RESOURCE_LOCK "${T_LOCKS}")
    endif()
    if("unit" IN_LIST T_LABELS)
        add_dependencies(unit_tests ${name})
    endif()
endfunction()

# ombrel_add_test(<name> [SOURCES <files...>] [LIBS <targets...>] LABELS <labels...>
#                 [LOCKS <resources...>] [TIMEOUT <seconds>] [ENVIRONMENT <VAR=value...>])
# A Qt Test executable; SOURCES defaults to <name>.cpp.
function(ombrel_add_test name)
    cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS;LOCKS;ENVIRONMENT" ${ARGN})
    if(NOT T_SOURCES)
        set(T_SOURCES ${name}.cpp)
    endif()
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE Qt5::Test ${T_LIBS})
    set(passed LABELS ${T_LABELS} LOCKS ${T_LOCKS} ENVIRONMENT ${T_ENVIRONMENT})
    if(T_TIMEOUT)
        list(APPEND passed TIMEOUT ${T_TIMEOUT})
    endif()
    ombrel_register_test(${name} ${passed})
endfunction()

# ombrel_compile_dotted_scripts(<outfiles> <qrc>)
# The Qt Quick compiler takes a file's extension to be everything after its first dot, so it
# skips pages and scripts such as "messageStrings.zzaqtl.js", yet its loader expects them
# compiled: this compiles those the same way.
function(ombrel_compile_dotted_scripts outfiles qrc)
    get_filename_component(input ${qrc} ABSOLUTE)
    get_target_property(rcc_path ${Qt5Core_RCC_EXECUTABLE} IMPORTED_LOCATION)
    set(compiler_path "${_qt5Core_install_prefix}/lib/qt5/bin/qmlcachegen")
    execute_process(COMMAND ${rcc_path} -list ${input} OUTPUT_VARIABLE contents)
    string(REGEX REPLACE "[\r\n]+" ";" contents "${contents}")
    set(outputs)
    foreach(file ${contents})
        get_filename_component(extension ${file} EXT)
        if(file MATCHES "\\.(qml|js|mjs)$" AND NOT extension MATCHES "^\\.(qml|js|ui\\.qml|mjs)$")
            qtquick_compiler_determine_output_filename(output ${file})
            add_custom_command(OUTPUT ${output}
                COMMAND ${compiler_path} ARGS --resource=${input} ${file} -o ${output}
                DEPENDS ${file} ${input})
            list(APPEND outputs ${output})
        endif()
    endforeach()
    set(${outfiles} ${outputs} PARENT_SCOPE)
endfunction()

# ombrel_add_program(<name> QRC <program qrc>)
# One of the two programs: its entry file, its pages compiled ahead of time, the shared
# default settings, the translation and the program's own core (controller and entry point).
function(ombrel_add_program program)
    cmake_parse_arguments(P "" "QRC" "" ${ARGN})
    set(entry ${CMAKE_CURRENT_SOURCE_DIR}/RO85855R79O9ZADURA58D04EDUV7I3D8.jpg_)
    set_source_files_properties(${entry} PROPERTIES LANGUAGE CXX)

    qt5_add_translation(qm_files ${PROJECT_SOURCE_DIR}/resources/translation/AptF.ts)
    set(translation_qrc ${CMAKE_CURRENT_BINARY_DIR}/translation.qrc)
    file(WRITE ${translation_qrc}
        "<RCC><qresource prefix=\"/\"><file alias=\"AptF.qm\">${qm_files}</file></qresource></RCC>\n")
    qt5_add_resources(translation_sources ${translation_qrc})
    set_source_files_properties(${translation_qrc} PROPERTIES SKIP_AUTORCC ON)
    qtquick_compiler_add_resources(page_sources ${P_QRC})
    ombrel_compile_dotted_scripts(dotted_sources ${P_QRC})

    add_executable(${program} ${entry} ${page_sources} ${dotted_sources} ${translation_sources}
        ${PROJECT_SOURCE_DIR}/resources/settings/settings.qrc)
    target_link_libraries(${program} PRIVATE ombrel_core_${program}
        Qt5::Widgets Qt5::Quick Qt5::QuickControls2 Qt5::Svg)
    ombrel_install_program(${program})
endfunction()

# ombrel_install_program(<name>)
# The program, its desktop entry and its icons where a Linux desktop's application menu
# looks for them. The folder holds <name>.desktop, <name>.svg and <name>.<size>.png.
function(ombrel_install_program program)
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/${program}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/${program}.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
    foreach(size 48 128 256)
        install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/${program}.${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME ${program}.png)
    endforeach()
endfunction()

# ombrel_add_program_test(<name> [sources...] [LABELS <more labels...>])
# A test that starts the real programs: it holds the lock of every port a program or its
# fake services open, so no two of them run at once.
function(ombrel_add_program_test name)
    cmake_parse_arguments(P "" "" "LABELS" ${ARGN})
    set(program_ports port-1926 port-9502 port-15454 port-11375 port-14573 port-11244 port-12091 port-10415)
    ombrel_add_test(${name} SOURCES ${name}.cpp ${P_UNPARSED_ARGUMENTS}
        LIBS ombrel_test_support Qt5::WebSockets Qt5::Gui
        LABELS program ${P_LABELS} LOCKS ${program_ports} TIMEOUT 300)
    target_compile_definitions(${name} PRIVATE
        QUILLET_EXECUTABLE="$<TARGET_FILE:quillet>" BRANTLE_EXECUTABLE="$<TARGET_FILE:brantle>")
    add_dependencies(${name} quillet brantle)
endfunction()
