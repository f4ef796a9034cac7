# Writes PagesSource.cpp: every file of league/web/pages as a raw string, looked up by name
# (pageFile). Run by CMake at configure time; the files in the repository are the only copy.
set(QUARLOW_PAGE_ENTRIES "")
file(GLOB page_files CONFIGURE_DEPENDS RELATIVE ${PAGES_DIR} ${PAGES_DIR}/*.html ${PAGES_DIR}/*.js ${PAGES_DIR}/*.css)
list(SORT page_files)
foreach(name ${page_files})
  file(READ ${PAGES_DIR}/${name} content)
  string(FIND "${content}" ")quarlowleague\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "league/web/pages/${name} holds the raw-string delimiter )quarlowleague\"")
  endif()
  string(APPEND QUARLOW_PAGE_ENTRIES
         "        {\"${name}\", R\"quarlowleague(${content})quarlowleague\"},\n")
endforeach()
