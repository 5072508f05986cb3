# cmake -DWORK=<folder> -P EmptyTestFolders.cmake: empties each test's scratch folder under
# WORK, keeping the folders themselves (CTest needs a test's working directory to exist)
# and the links to committed folders that the build put there.
file(GLOB folders LIST_DIRECTORIES true "${WORK}/*")
foreach(folder IN LISTS folders)
  if(IS_DIRECTORY "${folder}")
    file(GLOB entries LIST_DIRECTORIES true "${folder}/*" "${folder}/.*")
    foreach(entry IN LISTS entries)
      if(NOT IS_SYMLINK "${entry}")
        file(REMOVE_RECURSE "${entry}")
      endif()
    endforeach()
  endif()
endforeach()
