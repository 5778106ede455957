# Packs one report template: the shared package parts of common/ and the template's own
# word/document.xml, zipped into a .docx (run with cmake -P).
#   -DCOMMON=<folder> -DDOCUMENT=<document.xml> -DSTAGE=<scratch folder> -DOUTPUT=<file.docx> -DZIP=<zip tool>
file(REMOVE_RECURSE ${STAGE})
file(COPY ${COMMON}/ DESTINATION ${STAGE})
file(COPY_FILE ${DOCUMENT} ${STAGE}/word/document.xml)
file(REMOVE ${OUTPUT}.part)
# [Content_Types].xml first, as word processors write it; -X leaves out file attributes.
execute_process(COMMAND ${ZIP} -X -q -r ${OUTPUT}.part [Content_Types].xml _rels docProps word
                WORKING_DIRECTORY ${STAGE} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "zip failed for ${OUTPUT}: ${rc}")
endif()
file(RENAME ${OUTPUT}.part ${OUTPUT})
