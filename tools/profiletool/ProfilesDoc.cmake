# docs/profiles.md is generated from the profile database:
#   cmake -DTOOL=profiletool -DDB=data/profiles.ini -DDOC=docs/profiles.md -DMODE=write|check -P ProfilesDoc.cmake
# write rewrites the page; check fails when the committed page differs from what the database gives.
execute_process(COMMAND ${TOOL} table --plain ${DB}
  OUTPUT_VARIABLE generated RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "profiletool table failed (${rc})")
endif()
if(MODE STREQUAL "write")
  file(WRITE ${DOC} "${generated}")
  return()
endif()
if(NOT EXISTS ${DOC})
  message(FATAL_ERROR "${DOC} is missing; build the target profiles_doc")
endif()
file(READ ${DOC} committed)
if(NOT committed STREQUAL generated)
  message(FATAL_ERROR "${DOC} differs from the profile database; build the target profiles_doc "
                      "and commit the page")
endif()
