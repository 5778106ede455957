# Packs one OpenDocument report template: the shared parts of odt-common/ and the template's own
# content.xml, zipped into an .odt (run with cmake -P). The mimetype comes first and is stored
# uncompressed, as the format requires.
#   -DCOMMON=<folder> -DCONTENT=<content.xml> -DSTAGE=<scratch folder> -DOUTPUT=<file.odt> -DZIP=<zip tool>
file(REMOVE_RECURSE ${STAGE})
file(COPY ${COMMON}/ DESTINATION ${STAGE})
file(COPY_FILE ${CONTENT} ${STAGE}/content.xml)
file(REMOVE ${OUTPUT}.part)
execute_process(COMMAND ${ZIP} -X -q -0 ${OUTPUT}.part mimetype WORKING_DIRECTORY ${STAGE} RESULT_VARIABLE rc)
if(rc EQUAL 0)
    execute_process(COMMAND ${ZIP} -X -q -r ${OUTPUT}.part META-INF content.xml styles.xml meta.xml
                    WORKING_DIRECTORY ${STAGE} RESULT_VARIABLE rc)
endif()
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "zip failed for ${OUTPUT}: ${rc}")
endif()
file(RENAME ${OUTPUT}.part ${OUTPUT})
