# Run by CPack on the staged package: Debian wants manual pages and the
# changelog compressed with gzip -9n (reproducible, no time stamp).
file(GLOB_RECURSE staged_files "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(file ${staged_files})
  if(file MATCHES "/share/man/man[1-8]/[^/]+\\.[1-8]$")
    execute_process(COMMAND gzip -9nf "${file}" COMMAND_ERROR_IS_FATAL ANY)
  elseif(file MATCHES "/share/doc/corvane/copyright$")
    get_filename_component(docs "${file}" DIRECTORY)
    configure_file("${CPACK_CORVANE_CHANGELOG}" "${docs}/changelog" COPYONLY)
    execute_process(COMMAND gzip -9nf "${docs}/changelog" COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()
