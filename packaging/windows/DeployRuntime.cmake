# Run at install time (install(SCRIPT)) for the Windows build: copies every DLL that the installed
# programs, libraries, add-ons and Qt plug-ins import, and the DLLs those import in turn, into bin/
# beside the programs, where the Windows loader looks first. The imports come from the PE import
# tables (objdump -p); Windows has no run path, and there is no windeployqt for a cross-build.
#   TAVIK_DEPLOY_ROOT     the installed tree (prefix, with DESTDIR)
#   TAVIK_OBJDUMP         the mingw objdump
#   TAVIK_DLL_FOLDERS     folders that hold the DLLs to ship (toolchain bin/, the compiler's runtime)
#   TAVIK_STRIP           the mingw strip: debug information and symbol tables leave the shipped files
# A DLL found in none of them must be one of Windows' own (TAVIK_SYSTEM_DLLS); any other stops the
# installation, so that no setup program is made that fails on a teacher's computer.
cmake_minimum_required(VERSION 3.25)

set(system_dlls
    advapi32 authz bcrypt comctl32 comdlg32 crypt32 d2d1 d3d9 d3d11 d3d12 dnsapi dwmapi dwrite dxgi
    gdi32 gdiplus imm32 iphlpapi kernel32 mpr msvcrt netapi32 normaliz ntdll odbc32 ole32 oleacc
    oleaut32 opengl32 psapi rpcrt4 secur32 setupapi shcore shell32 shlwapi user32 userenv uxtheme
    version winhttp wininet winmm winspool.drv wldap32 ws2_32 wtsapi32)

# Lower-case name -> path of every DLL that may be shipped; the first folder that has a name wins.
set(known_names "")
foreach(folder IN LISTS TAVIK_DLL_FOLDERS)
    file(GLOB candidates LIST_DIRECTORIES false "${folder}/*.dll" "${folder}/*.DLL")
    foreach(candidate IN LISTS candidates)
        get_filename_component(name "${candidate}" NAME)
        string(TOLOWER "${name}" lower)
        if(NOT lower IN_LIST known_names)
            list(APPEND known_names "${lower}")
            set("dll_path_${lower}" "${candidate}")
        endif()
    endforeach()
endforeach()

set(bin "${TAVIK_DEPLOY_ROOT}/bin")
file(GLOB_RECURSE pending LIST_DIRECTORIES false "${TAVIK_DEPLOY_ROOT}/*.exe" "${TAVIK_DEPLOY_ROOT}/*.dll")
# What bin/ already holds (the project's own DLLs) is never copied over.
set(present "")
file(GLOB in_bin LIST_DIRECTORIES false "${bin}/*")
foreach(f IN LISTS in_bin)
    get_filename_component(name "${f}" NAME)
    string(TOLOWER "${name}" lower)
    list(APPEND present "${lower}")
endforeach()

set(copied 0)
while(pending)
    list(POP_FRONT pending file)
    execute_process(COMMAND "${TAVIK_OBJDUMP}" -p "${file}" OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "objdump -p ${file} schlug fehl (${rc})")
    endif()
    string(REGEX MATCHALL "DLL Name: [^\r\n]+" imports "${dump}")
    foreach(import IN LISTS imports)
        string(REGEX REPLACE "^DLL Name: " "" name "${import}")
        string(STRIP "${name}" name)
        string(TOLOWER "${name}" lower)
        if(lower IN_LIST present)
            continue()
        endif()
        string(REGEX REPLACE "\\.dll$" "" stem "${lower}")
        if(lower IN_LIST known_names)
            file(COPY "${dll_path_${lower}}" DESTINATION "${bin}")
            get_filename_component(shipped "${dll_path_${lower}}" NAME)
            message(STATUS "DLL (für ${name}): ${bin}/${shipped}")
            list(APPEND present "${lower}")
            list(APPEND pending "${bin}/${shipped}")
            math(EXPR copied "${copied} + 1")
        elseif(stem IN_LIST system_dlls OR lower IN_LIST system_dlls OR lower MATCHES "^(api|ext)-ms-win-")
            list(APPEND present "${lower}")
        else()
            get_filename_component(importer "${file}" NAME)
            message(FATAL_ERROR "${importer} braucht ${name}, das in keinem der Ordner ${TAVIK_DLL_FOLDERS} "
                                "liegt und keine DLL von Windows ist.")
        endif()
    endforeach()
endwhile()
message(STATUS "${copied} DLLs aus den Importtabellen neben die Programme kopiert")

# Debug information and symbol tables are for developers, who have the build tree (libstdc++ alone
# carries 21 MB of them); the installed tree ships without (the export tables stay).
if(TAVIK_STRIP)
    file(GLOB_RECURSE shipped LIST_DIRECTORIES false "${TAVIK_DEPLOY_ROOT}/*.exe" "${TAVIK_DEPLOY_ROOT}/*.dll")
    foreach(file IN LISTS shipped)
        execute_process(COMMAND "${TAVIK_STRIP}" --strip-unneeded "${file}" RESULT_VARIABLE rc)
        if(NOT rc EQUAL 0)
            message(FATAL_ERROR "${TAVIK_STRIP} --strip-unneeded ${file} schlug fehl (${rc})")
        endif()
    endforeach()
endif()
