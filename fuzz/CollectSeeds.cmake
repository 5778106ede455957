# Gathers the seed corpus of one harness at build time (cmake -DLIST=<file> -P CollectSeeds.cmake).
# LIST sets SEED_OUT (the folder, made afresh), SEED_FILES (globs of files copied as they are),
# SEED_ARCHIVES (globs of zip packages) and SEED_MEMBERS (regular expressions: the members of
# those packages that are copied). Fixtures stay where the tests keep them; nothing is committed
# twice. Runs at build time so that packages made by the build (the report templates) are found.
include(${LIST})
file(REMOVE_RECURSE ${SEED_OUT})
file(MAKE_DIRECTORY ${SEED_OUT})

# "folder-name" keeps equal names from different folders apart.
function(seed_name path out)
    get_filename_component(name "${path}" NAME)
    get_filename_component(parent "${path}" DIRECTORY)
    get_filename_component(parent "${parent}" NAME)
    string(REGEX REPLACE "[^A-Za-z0-9._-]" "_" result "${parent}-${name}")
    set(${out} ${result} PARENT_SCOPE)
endfunction()

foreach(pattern IN LISTS SEED_FILES)
    file(GLOB files LIST_DIRECTORIES false ${pattern})
    foreach(file IN LISTS files)
        seed_name("${file}" name)
        file(COPY_FILE "${file}" "${SEED_OUT}/${name}")
    endforeach()
endforeach()

set(unpack ${SEED_OUT}.unpack)
foreach(pattern IN LISTS SEED_ARCHIVES)
    file(GLOB archives LIST_DIRECTORIES false ${pattern})
    foreach(archive IN LISTS archives)
        file(REMOVE_RECURSE ${unpack})
        file(MAKE_DIRECTORY ${unpack})
        # The fixtures include files that are no zip on purpose: those give no members.
        execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${archive}
                        WORKING_DIRECTORY ${unpack} RESULT_VARIABLE ignored OUTPUT_QUIET ERROR_QUIET)
        file(GLOB_RECURSE members LIST_DIRECTORIES false RELATIVE ${unpack} ${unpack}/*)
        get_filename_component(base "${archive}" NAME_WE)
        foreach(member IN LISTS members)
            foreach(regex IN LISTS SEED_MEMBERS)
                if(member MATCHES "${regex}")
                    string(REGEX REPLACE "[^A-Za-z0-9._-]" "_" name "${base}-${member}")
                    file(COPY_FILE "${unpack}/${member}" "${SEED_OUT}/${name}")
                    break()
                endif()
            endforeach()
        endforeach()
    endforeach()
endforeach()
file(REMOVE_RECURSE ${unpack})
