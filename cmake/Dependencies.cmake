# The third-party libraries, as scripts/lib/setup.sh leaves them cross-built.
set(DOR_DEPENDENCIES "" CACHE PATH "Folder with include/ and lib/ of the cross-built dependencies")
if(NOT IS_DIRECTORY "${DOR_DEPENDENCIES}/lib")
    message(FATAL_ERROR "The dependencies are missing. Run scripts/build once.")
endif()

function(dor_import_library name)
    add_library(${name} STATIC IMPORTED)
    set_target_properties(${name} PROPERTIES
        IMPORTED_LOCATION "${DOR_DEPENDENCIES}/lib/lib${name}.a"
        INTERFACE_INCLUDE_DIRECTORIES "${DOR_DEPENDENCIES}/include")
endfunction()

dor_import_library(cryptopp)
dor_import_library(googletest)
dor_import_library(tinyxml)
target_compile_definitions(tinyxml INTERFACE TIXML_USE_STL)

add_library(boost INTERFACE IMPORTED)
target_include_directories(boost INTERFACE "${DOR_DEPENDENCIES}/include")
target_compile_definitions(boost INTERFACE BOOST_REGEX_STANDALONE)

find_library(DOR_ZLIB libz.a REQUIRED)
add_library(zlib STATIC IMPORTED)
set_target_properties(zlib PROPERTIES IMPORTED_LOCATION "${DOR_ZLIB}")
