# The reference of the public headers builds without one Doxygen warning (tools/docs.sh):
# every public call keeps its entry.
if(NOT WIN32)
  find_program(KESTRUM_DOXYGEN doxygen)
  kestrum_check_packages(have_doxygen "the reference check" doxygen KESTRUM_DOXYGEN)
  if(have_doxygen)
    add_test(NAME docs_reference COMMAND ${PROJECT_SOURCE_DIR}/tools/docs.sh ${PROJECT_BINARY_DIR}/docs)
    set_tests_properties(docs_reference PROPERTIES LABELS unit TIMEOUT 120)
  endif()
endif()
