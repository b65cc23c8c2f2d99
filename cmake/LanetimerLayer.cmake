# Each folder under src/ is a target of its own, and its files reach other folders' headers as
# "folder/header.h" only where the target links that folder's target: a folder's include
# directory is a directory in the build tree that holds nothing but a link to the folder, so an
# include across the layers (history reaching into app, say) finds no such file and fails to build.
function(lanetimer_layer target folder)
    set(root ${CMAKE_BINARY_DIR}/layers/${folder})
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${folder} ${root}/${folder} SYMBOLIC)
    target_include_directories(${target} PUBLIC ${root})
endfunction()
